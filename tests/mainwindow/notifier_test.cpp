// Message boxes as the operator meets them on a bad line: reports raised inside poll ticks, many
// of one cause with texts that differ by a register number. A box must never block a window, and
// the boxes of one cause must not pile up.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <set>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "console/qt/qt_notifier.h"
#include "console/settings_file.h"
#include "drivers/register_maps.h"
#include "drivers/table_driver.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_record_fs.h"
#include "fakes/fake_tile_canvas.h"
#include "fakes/recording_event_log.h"
#include "link/crc.h"
#include "panel/qt/tile_widget.h"

using namespace dalmora;

namespace {

QList<QMessageBox*> openBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) boxes << box;
    }
    return boxes;
}

void closeAllBoxes(QtNotifier& notifier) {
    for (QMessageBox* box : openBoxes()) box->close();
    QTRY_COMPARE(notifier.openBoxCount(), 0);
}

// A T3's answer to the read of its live block that stops after `registers` registers, CRC right.
Bytes shortLiveAnswer(std::uint8_t station, int registers) {
    Bytes bytes{station, 4, static_cast<std::uint8_t>(2 * registers)};
    for (int k = 0; k < registers; ++k) {
        bytes.push_back(0x01);
        bytes.push_back(static_cast<std::uint8_t>(k));
    }
    const std::uint16_t crc = crc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// The T3 driver with its record writer, reporting through a real notifier.
struct T3OnScreen {
    SharedState state;
    testing::RecordingEventLog events;
    QWidget owner;
    QtNotifier notifier{events, &owner};
    testing::FakeTileCanvas tiles;
    testing::FakeRecordFileSystem files;
    testing::FakeLocalClock clock;
    testing::FakeRecordIndicator indicator;
    RecordWriter writer{state, files, clock, notifier, indicator, "/meters"};
    TableDriver driver{register_maps::kT3, writer};

    // One poll of `slot` answered with the first `registers` registers of the block only.
    void shortPoll(int slot, int registers) {
        state.Poll_Slot = static_cast<std::int16_t>(slot);
        state.Receive_Buffer = shortLiveAnswer(static_cast<std::uint8_t>(slot + 1), registers);
        DriverContext context{state, tiles, nullptr, notifier, events};
        driver.Decode_Values_Block(context);
    }
};

struct SlotSetup {
    int slot;
    const char* model;
    const char* id;
};

// A console made as the program makes it, on a folder of its own with the port set to "CLOSE".
struct ConsoleBench {
    explicit ConsoleBench(std::initializer_list<SlotSetup> slots) {
        SharedState prepared;
        prepared.serial = {"CLOSE", "19200", "2", "8", "None"};
        for (const SlotSetup& setup : slots) {
            prepared.slots[static_cast<std::size_t>(setup.slot)].Slot_Model = setup.model;
            prepared.slots[static_cast<std::size_t>(setup.slot)].Slot_ID = setup.id;
        }
        testing::FakeNotifier quiet;
        for (int record : {1, 2, 3, 8}) (void)Save_Record(prepared, folder.path().toStdString(), record, quiet, "test");
        console = std::make_unique<Console>(state, folder.path());
        console->window().load();
        console->window().show();
    }

    QTemporaryDir folder;
    SharedState state;
    std::unique_ptr<Console> console;
};

}  // namespace

class NotifierTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aReportOfAnOpenBoxKindOpensNothingUntilTheBoxIsClosed() {
        testing::RecordingEventLog events;
        QWidget owner;
        QtNotifier notifier(events, &owner);
        const MessageKind load{"Attention! Wrong", 57, EventLog::kNoSlot, "At FM_Main_Load()"};

        for (int tick = 0; tick < 50; ++tick) {
            notifier.showMessage(load, "At FM_Main_Load()\r\nWrong code: 57", MessageIcon::Exclamation);
        }
        notifier.showMessage(MessageKind{"注意!發生錯誤", 9, 4, {}}, "錯誤行號: 4098", MessageIcon::Exclamation);

        QCOMPARE(notifier.openBoxCount(), 2);
        QCOMPARE(notifier.countedReports(), 49);
        const QList<QMessageBox*> boxes = openBoxes();
        QCOMPARE(boxes.size(), 2);
        for (QMessageBox* box : boxes) {
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->windowModality(), Qt::NonModal);
        }
        QVERIFY(QGuiApplication::modalWindow() == nullptr);
        // Every report is in the journal, the counted ones too.
        QCOMPARE(events.lines.size(), std::size_t{51});
        QCOMPARE(events.lines.front(), "-1|Box \"Attention! Wrong\": At FM_Main_Load()\r\nWrong code: 57");
        QCOMPARE(events.lines.at(1),
                 "-1|Box \"Attention! Wrong\" already open, report 2 of its kind not shown: At FM_Main_Load()\r\n"
                 "Wrong code: 57");
        QCOMPARE(events.lines.back(), "4|Box \"注意!發生錯誤\": 錯誤行號: 4098");

        // Once the operator closes it, the same report comes up again.
        QMessageBox* repeated = nullptr;
        for (QMessageBox* box : boxes) {
            if (box->windowTitle() == "Attention! Wrong") repeated = box;
        }
        QVERIFY(repeated != nullptr);
        repeated->close();
        QTRY_COMPARE(notifier.openBoxCount(), 1);
        notifier.showMessage(load, "At FM_Main_Load()\r\nWrong code: 57", MessageIcon::Exclamation);
        QCOMPARE(notifier.openBoxCount(), 2);
        closeAllBoxes(notifier);
    }

    // A meter whose answers stop short at another register every poll: each poll's report names
    // another register, and still the operator gets one box for the slot, not one per register.
    void failingReportsOfOneSlotOverManyRegistersOpenOneBox() {
        T3OnScreen bench;
        std::set<std::string> texts;
        for (int poll = 0; poll < 200; ++poll) bench.shortPoll(2, poll % 20);
        for (const std::string& line : bench.events.lines) texts.insert(line.substr(line.find(": ") + 2));

        QCOMPARE(bench.events.lines.size(), std::size_t{200});
        QVERIFY2(texts.size() >= 10, "the reports name many different registers");
        QCOMPARE(bench.notifier.openBoxCount(), 1);
        QCOMPARE(openBoxes().size(), 1);
        QCOMPARE(bench.notifier.countedReports(), 199);
        QCOMPARE(openBoxes().front()->windowTitle(), QString("注意!發生錯誤"));

        // The same fault of another meter is a box of its own.
        bench.shortPoll(5, 3);
        QCOMPARE(bench.notifier.openBoxCount(), 2);
        closeAllBoxes(bench.notifier);
    }

    // The whole console with boxes open: the main window takes clicks (sent through the window
    // system, where a modal box would swallow them), and closing it ends the program with every
    // box it showed.
    void withBoxesOpenTheMainWindowStaysUsableAndItsCloseEndsTheProgram() {
        ConsoleBench bench({{0, "T3", "001"}});
        MainWindow& window = bench.console->window();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QtNotifier& notifier = bench.console->notifier();
        reportError(notifier, "At FM_Main_Load()", Error(57, "Device I/O error"));
        notifier.showMessage(MessageKind{"注意!發生錯誤", 9, 0, {}}, "錯誤行號: 4099\r\n錯誤代碼: 9\r\n錯誤原因: x",
                             MessageIcon::Exclamation);
        QList<QPointer<QMessageBox>> shown;
        for (QMessageBox* box : openBoxes()) shown << box;
        QCOMPARE(shown.size(), 2);
        QVERIFY(QGuiApplication::modalWindow() == nullptr);

        TileWidget* tile = window.tile(0);
        const QPoint rec = tile->mapTo(&window, QPoint(tile->width() * 885 / 1000, tile->height() * 929 / 1000));
        QVERIFY(!bench.state.slots[0].Record_On);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, rec);
        QVERIFY2(bench.state.slots[0].Record_On, "the click on REC reached the tile");
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, rec);
        QVERIFY(!bench.state.slots[0].Record_On);

        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&timedOut] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        watchdog.start(10000);
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!timedOut);
        QVERIFY(!window.isVisible());
        for (const QPointer<QMessageBox>& box : shown) QVERIFY(box.isNull() || !box->isVisible());
    }
};

QTEST_MAIN(NotifierTest)
#include "notifier_test.moc"
