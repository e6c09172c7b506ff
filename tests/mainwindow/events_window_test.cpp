// The Events window on a journal and a health of its own: what it lists, in which order, what a
// slot filter keeps, and the health table following the counters live.
//
// With DALMORA_SHOTS set to a folder, the window is saved there as events-window.png.

#include <QComboBox>
#include <QDir>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "console/qt/events_window.h"
#include "fakes/fake_event_clock.h"
#include "fakes/fake_event_file.h"

using namespace dalmora;

namespace {

// Builds a journal, a health record and the window on one shared state; slots 0 and 3 have
// stations and slot 5 has none.
struct Bench {
    Bench() {
        state.slots[0] = Slot{"T3", "001", "Furnace", "1"};
        state.slots[3] = Slot{"ZC37", "004", "Bath", "4"};
        state.slots[5] = Slot{"T3", "---", "---", "0"};  // no station: not polled, no row
    }

    // Reads through the view's own model, so the rows are those left after the slot filter.
    [[nodiscard]] QString cell(int row, int column) const {
        const QAbstractItemModel* model = window.eventTable()->model();
        return model->data(model->index(row, column)).toString();
    }
    [[nodiscard]] int rows() const { return window.eventTable()->model()->rowCount(); }
    [[nodiscard]] QString healthCell(int row, int column) const {
        const QTableWidgetItem* item = window.healthTable()->item(row, column);
        // A cell the table has no item for reads as an empty string instead of dereferencing null.
        return item == nullptr ? QString() : item->text();
    }

    // Members are built in declaration order, and each later one takes earlier ones as arguments.
    // Moving journal, health or window above what they use would hand them objects not yet
    // constructed.
    SharedState state;
    testing::FakeEventClock clock;
    testing::FakeEventFile file;
    EventJournal journal{state, clock, file, "/program"};
    CommunicationHealth health{clock, journal};
    EventsWindow window{journal, health, state};
};

}  // namespace

class EventsWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsTheNewestFirstAndFiltersBySlot() {
        Bench b;
        b.journal.record(EventLog::kNoSlot, "Dalmora started on COM1");
        b.clock.advance(1000);
        b.journal.record(0, "Stopped answering: Read PV ,No Response !");
        b.journal.record(3, "Box \"注意!發生錯誤\": 錯誤行號: 4098");
        b.clock.advance(1000);
        b.journal.record(0, "Answers again after 1.0 s (10 polls without a good answer)");
        b.window.refresh();

        // Four events, newest first. The slot column shows slot 0 as No.1 and slot 3 as No.4, an
        // event with kNoSlot leaves it empty, and the station column comes from the slot's
        // settings.
        QCOMPARE(b.rows(), 4);
        QCOMPARE(b.cell(0, EventListModel::kText), QString("Answers again after 1.0 s (10 polls without a good answer)"));
        QCOMPARE(b.cell(0, EventListModel::kTime), QString("2026-12-11 12:30:07"));
        QCOMPARE(b.cell(0, EventListModel::kSlot), QString("No.1"));
        QCOMPARE(b.cell(0, EventListModel::kStation), QString("1"));
        QCOMPARE(b.cell(1, EventListModel::kText), QString("Box \"注意!發生錯誤\": 錯誤行號: 4098"));
        QCOMPARE(b.cell(3, EventListModel::kText), QString("Dalmora started on COM1"));
        QCOMPARE(b.cell(3, EventListModel::kSlot), QString());

        // Console keeps only kNoSlot events, a No.N filter keeps only that slot's events, and
        // No.16, a slot with no events, keeps none.
        const struct {
            const char* filter;
            QStringList texts;
        } cases[] = {
            {"No.1",
             {"Answers again after 1.0 s (10 polls without a good answer)", "Stopped answering: Read PV ,No Response !"}},
            {"No.4", {"Box \"注意!發生錯誤\": 錯誤行號: 4098"}},
            {"Console", {"Dalmora started on COM1"}},
            {"No.16", {}},
        };
        for (const auto& c : cases) {
            b.window.slotFilter()->setCurrentText(c.filter);
            QStringList texts;
            for (int row = 0; row < b.rows(); ++row) texts << b.cell(row, EventListModel::kText);
            QCOMPARE(texts, c.texts);
        }

        // With a filter on, a new event of that slot comes in at the top; others stay out.
        b.window.slotFilter()->setCurrentText("No.1");
        b.journal.record(3, "another slot");
        b.journal.record(0, "newest");
        b.window.refresh();
        // Three rows: the two older slot-0 events and newest. The other slot's event stays hidden
        // until All slots shows all six.
        QCOMPARE(b.rows(), 3);
        QCOMPARE(b.cell(0, EventListModel::kText), QString("newest"));
        b.window.slotFilter()->setCurrentText("All slots");
        QCOMPARE(b.rows(), 6);
    }

    // The list follows the journal past its depth: the oldest rows leave from the bottom, the
    // newest come in on top, and what lies between stays in order.
    void followsTheJournalPastItsDepth() {
        Bench b;
        // 10,003 events go into a list 10,000 deep, so 0 to 2 fall away and the bottom row reads
        // 3.
        for (int i = 0; i < 10'003; ++i) b.journal.record(EventLog::kNoSlot, std::to_string(i));
        b.window.refresh();
        QCOMPARE(b.rows(), 10'000);
        QCOMPARE(b.cell(0, EventListModel::kText), QString("10002"));
        QCOMPARE(b.cell(9'999, EventListModel::kText), QString("3"));

        // Five more push 3 to 7 out, and 10002, the top row before, now sits at row 5.
        for (int i = 10'003; i < 10'008; ++i) b.journal.record(EventLog::kNoSlot, std::to_string(i));
        b.window.refresh();
        QCOMPARE(b.rows(), 10'000);
        QCOMPARE(b.cell(0, EventListModel::kText), QString("10007"));
        QCOMPARE(b.cell(5, EventListModel::kText), QString("10002"));
        QCOMPARE(b.cell(9'999, EventListModel::kText), QString("8"));

        // More than the journal keeps between two looks.
        for (int i = 10'008; i < 25'000; ++i) b.journal.record(EventLog::kNoSlot, std::to_string(i));
        b.window.refresh();
        QCOMPARE(b.rows(), 10'000);
        QCOMPARE(b.cell(0, EventListModel::kText), QString("24999"));
        QCOMPARE(b.cell(9'999, EventListModel::kText), QString("15000"));
    }

    void healthTableHasARowPerConfiguredSlotAndFollowsTheCountersLive() {
        Bench b;
        // Slot 0 gets three good answers and then a no response, and slot 3 gets one CRC error.
        // Slot 0 should read 4 requests, 3 good, 1 no response and 75 % of 4.
        for (int poll = 0; poll < 4; ++poll) {
            b.health.requestSent(0);
            b.health.answered(0, poll == 3 ? Answer::NoResponse : Answer::Good, true);
        }
        b.health.requestSent(3);
        b.health.answered(3, Answer::CrcError, true);
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b.window));

        QTableWidget& table = *b.window.healthTable();
        // Two rows, one per slot with a station; slot 5, whose station is ---, gets none.
        QCOMPARE(table.rowCount(), 2);
        QCOMPARE(table.horizontalHeaderItem(EventsWindow::kHealthFirstAnswer)->text(), QString("Good"));
        QCOMPARE(table.horizontalHeaderItem(EventsWindow::kHealthFirstAnswer + 6)->text(), QString("No\nResponse"));
        // Answer columns follow Answer's order from kHealthFirstAnswer, so NoResponse at offset 6
        // has the No Response header.
        const auto column = [](Answer answer) { return EventsWindow::kHealthFirstAnswer + static_cast<int>(answer); };
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthSlot), QString("No.1"));
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthModel), QString("T3"));
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthId), QString("001"));
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthRequests), QString("4"));
        QCOMPARE(b.healthCell(0, column(Answer::Good)), QString("3"));
        QCOMPARE(b.healthCell(0, column(Answer::NoResponse)), QString("1"));
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthRecent), QString("75 % of 4"));
        QCOMPARE(b.healthCell(1, EventsWindow::kHealthSlot), QString("No.4"));
        QCOMPARE(b.healthCell(1, column(Answer::CrcError)), QString("1"));
        QCOMPARE(b.healthCell(1, EventsWindow::kHealthLastGood), QString("never"));
        // The silent meter's last good answer stands out.
        QVERIFY(table.item(0, EventsWindow::kHealthLastGood)->background().style() != Qt::NoBrush);
        // Slot 3 has never answered well, so it reads never and has no highlight; slot 0 loses its
        // highlight below once good answers follow.
        QVERIFY(table.item(1, EventsWindow::kHealthLastGood)->background().style() == Qt::NoBrush);

        // 200 more good polls make 204 requests, and the share reads 100 % with no count after it.
        for (int poll = 0; poll < 200; ++poll) {
            b.health.requestSent(0);
            b.health.answered(0, Answer::Good, true);
        }
        // The slot gets a station directly in the shared state, with no refresh call. QTRY waits
        // until the table picks up the new counters and the new No.8 row.
        b.state.slots[7] = Slot{"HM15", "008", "Room", "8"};
        QTRY_COMPARE(b.healthCell(0, EventsWindow::kHealthRequests), QString("204"));
        QCOMPARE(b.healthCell(0, EventsWindow::kHealthRecent), QString("100 %"));
        QVERIFY(table.item(0, EventsWindow::kHealthLastGood)->background().style() == Qt::NoBrush);
        QCOMPARE(table.rowCount(), 3);
        QCOMPARE(b.healthCell(2, EventsWindow::kHealthSlot), QString("No.8"));

        // The window image is saved only when DALMORA_SHOTS is set, and mkpath makes the folder
        // first.
        const QString shots = qEnvironmentVariable("DALMORA_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            b.window.grab().save(shots + "/events-window.png");
        }
    }
};

// QTEST_MAIN runs every private slot as a test; the moc include is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_MAIN(EventsWindowTest)
#include "events_window_test.moc"
