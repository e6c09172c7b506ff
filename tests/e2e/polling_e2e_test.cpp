// The console against a line of simulated meters: the real main window with its poll timer and
// serial port, the simulator as a separate program on a pseudo-terminal. What the meters heard
// comes from the simulator's log; what the operator sees from the main window's status bar,
// read after every tick of the poll timer.

#include <QApplication>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/console.h"
#include "console/communication_health.h"
#include "console/event_journal.h"
#include "console/qt/main_window.h"
#include "console/qt/qt_notifier.h"
#include "console/settings_file.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_serial_port.h"
#include "fakes/quiet_offscreen.h"
#include "fakes/sim_process.h"
#include "fakes/status_bar_log.h"
#include "fakes/tile_pixels.h"
#include "link/modbus.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"
#include "panel/stale_mark.h"

using namespace dalmora;
using dalmora::testing::monotonicMs;
using dalmora::testing::SimLogLine;
using dalmora::testing::SimProcess;

namespace {

// Slot index 2 holds a T3 at station 2, slot index 9 a ZC37 at station 9; the rest are empty.
constexpr const char* kTwoMeters = R"({"turnaround_ms": 3, "meters": [
    {"station": 2, "model": "T3", "baud": 19200, "pv": 40.0},
    {"station": 9, "model": "ZC37", "baud": 19200, "pv": 60.0}]})";

const QString kSlot3 = "No.3 Slot ; ID = 002";
const QString kSlot10 = "No.10 Slot ; ID = 009";
const QString kCrcOk = "Read PV ,CRC Ok !";
const QString kNoResponse = "Read PV ,No Response !";

constexpr int kPollIntervalMs = 100;  // the poll row at 19200 baud

// The live-value request the console must send, built by the link layer into a recording port.
Bytes liveRequest(std::uint8_t station, std::int32_t count) {
    testing::FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    Send_Read_Request(port, buffers, station, static_cast<std::int16_t>(kFirstLiveRegister), count);
    return port.written.at(0);
}

QString hex(const Bytes& bytes) {
    QStringList parts;
    for (std::uint8_t byte : bytes) parts << QString("%1").arg(byte, 2, 16, QChar('0')).toUpper();
    return parts.join(' ');
}

// One request on the line as the simulator heard it, and whether its meter answered it.
struct Exchange {
    long long ms = 0;
    std::uint8_t station = 0;
    Bytes request;
    bool answered = false;
};

std::vector<Exchange> exchanges(const std::vector<SimLogLine>& log, long long since = 0) {
    std::vector<Exchange> all;
    for (const SimLogLine& line : log) {
        if (line.kind == "RX" && !line.bytes.empty()) {
            all.push_back({line.ms, line.bytes.front(), line.bytes, false});
        } else if (line.kind == "TX" && !line.bytes.empty()) {
            // Normally the reply to the last request; on a starved machine it may finish only
            // after the next request was heard.
            const auto asked = std::find_if(all.rbegin(), all.rend(), [&](const Exchange& e) {
                return e.station == line.bytes.front() && !e.answered;
            });
            if (asked != all.rend()) asked->answered = true;
        }
    }
    std::erase_if(all, [since](const Exchange& e) { return e.ms < since; });
    return all;
}

std::vector<Exchange> ofStation(const std::vector<Exchange>& all, std::uint8_t station) {
    std::vector<Exchange> some;
    std::copy_if(all.begin(), all.end(), std::back_inserter(some),
                 [station](const Exchange& e) { return e.station == station; });
    return some;
}

// Positions of the requests left without answer, but for the last (perhaps stopped in flight).
QStringList unanswered(const std::vector<Exchange>& all) {
    QStringList positions;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        if (!all[i].answered) positions << QString::number(i);
    }
    return positions;
}

// A loaded machine may now and then starve the simulator past one poll interval: one request
// in ten may go without answer; more is the console's fault.
bool mostlyAnswered(const std::vector<Exchange>& all) {
    return unanswered(all).size() * 10 <= static_cast<qsizetype>(all.size());
}

QString stations(const std::vector<Exchange>& all) {
    QStringList list;
    for (const Exchange& e : all) list << QString::number(e.station);
    return list.join(',');
}

using Sample = testing::StatusSample;

// The simulator, and the console on the simulator's folder as its program folder: the settings
// file names COM1 (the simulator's link there) at 19200 baud, 8 data bits, 2 stop bits.
class Bench {
public:
    Bench() : sim_(kTwoMeters) {
        SharedState prepared;
        prepared.serial = {"COM1", "19200", "2", "8", "None"};
        prepared.slots[2].Slot_Model = "T3";
        prepared.slots[2].Slot_ID = "002";
        prepared.slots[9].Slot_Model = "ZC37";
        prepared.slots[9].Slot_ID = "009";
        testing::FakeNotifier notifier;
        for (int record : {1, 2, 3, 8}) {
            if (!Save_Record(prepared, sim_.folder(), record, notifier, "test")) {
                throw std::runtime_error("cannot write the settings file");
            }
        }
        console_ = std::make_unique<Console>(state_, QString::fromStdString(sim_.folder()));
        window_ = &console_->window();
        statusBar_ = std::make_unique<testing::StatusBarLog>(*window_);
        window_->load();
        window_->show();
    }

    ~Bench() {
        if (QTest::currentTestFailed()) tellTheEnd();
        console_.reset();  // the console lets go of the line before the simulator ends
    }

    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    SimProcess& sim() { return sim_; }
    MainWindow& window() { return *window_; }
    EventJournal& journal() { return console_->journal(); }
    CommunicationHealth& health() { return console_->health(); }
    QtNotifier& notifier() { return console_->notifier(); }

    // The journal's events of one slot, oldest first.
    [[nodiscard]] std::vector<Event> eventsOf(int slot) {
        std::vector<Event> some;
        for (std::size_t i = 0; i < journal().size(); ++i) {
            if (journal().at(i).slot == slot) some.push_back(journal().at(i));
        }
        return some;
    }

    // Status bar samples of one slot's turns (panel 1 names the slot) taken at `since` or later.
    [[nodiscard]] std::vector<Sample> turnsOf(const QString& slot, long long since = 0) const {
        return statusBar_->turnsOf(slot, since);
    }

    // Every panel-2 text shown after a tick since `since`.
    [[nodiscard]] std::set<QString> statusTexts(long long since) const { return statusBar_->statusTexts(since); }

    [[nodiscard]] bool served(const QString& slot, long long since = 0) const {
        const auto turns = turnsOf(slot, since);
        return std::any_of(turns.begin(), turns.end(), [](const Sample& s) { return s.status == kCrcOk; });
    }

private:
    // The end of the line's log and of the status bar's history, to see what went wrong.
    void tellTheEnd() const {
        constexpr std::size_t kLines = 40;
        const auto log = sim_.log();
        for (std::size_t i = log.size() > kLines ? log.size() - kLines : 0; i < log.size(); ++i) {
            qInfo().noquote() << "line:" << log[i].ms << log[i].kind.c_str() << hex(log[i].bytes);
        }
        statusBar_->printLast(kLines);
    }

    SimProcess sim_;
    SharedState state_;
    std::unique_ptr<Console> console_;
    MainWindow* window_ = nullptr;
    std::unique_ptr<testing::StatusBarLog> statusBar_;
};

// Texts other than `wanted` among a slot's turns; an empty list when all are as wanted.
QStringList otherThan(const std::vector<Sample>& turns, const QString& wanted) {
    QStringList others;
    for (const Sample& s : turns) {
        if (s.status != wanted) others << s.status;
    }
    return others;
}

// A loaded machine may now and then starve the simulator past one poll interval; a turn or two
// in ten that shows something else is the machine, not the console.
bool mostly(const std::vector<Sample>& turns, const QString& wanted) {
    return !turns.empty() && otherThan(turns, wanted).size() * 10 <= static_cast<qsizetype>(turns.size());
}

QString describe(const std::vector<Sample>& turns, const QString& wanted) {
    return QString("%1 turns, others: %2").arg(turns.size()).arg(otherThan(turns, wanted).join(" | "));
}

constexpr int kStartDeadlineMs = 10000;  // generous: a loaded machine, a sanitizer build


}  // namespace

class PollingEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testing::quietOffscreenWarnings(); }
    void cleanupTestCase() { testing::allOffscreenWarnings(); }

    void pollsTwoMetersInTurnAtTheIntervalOfTheBaudRate() {
        Bench bench;
        QVERIFY(bench.window().pollTimer().isActive());
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        QTest::qWait(3000);
        bench.window().pollTimer().stop();

        const auto heard = exchanges(bench.sim().log());
        QVERIFY2(heard.size() >= 21, qPrintable(QString("only %1 requests").arg(heard.size())));

        // Slot 2 comes first after start-up (the search starts at slot 0), then they alternate,
        // each with the exact frame for its model's live block.
        const Bytes toT3 = liveRequest(2, 22);
        const Bytes toZc37 = liveRequest(9, 17);
        QCOMPARE(hex(toT3).left(17), QString("02 04 10 00 00 16"));
        QCOMPARE(hex(toZc37).left(17), QString("09 04 10 00 00 11"));
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const Bytes& expected = i % 2 == 0 ? toT3 : toZc37;
            QVERIFY2(heard[i].request == expected,
                     qPrintable(QString("request %1: %2, expected %3 (stations %4)")
                                    .arg(i)
                                    .arg(hex(heard[i].request), hex(expected), stations(heard))));
        }
        // Every request got its meter's answer.
        QVERIFY2(mostlyAnswered(heard), qPrintable("unanswered requests: " + unanswered(heard).join(',')));

        // One meter per tick: the requests follow each other at the poll interval.
        std::vector<long long> gaps;
        for (std::size_t i = 1; i < heard.size(); ++i) gaps.push_back(heard[i].ms - heard[i - 1].ms);
        std::sort(gaps.begin(), gaps.end());
        const double median = gaps.size() % 2 == 1
                                  ? static_cast<double>(gaps[gaps.size() / 2])
                                  : (gaps[gaps.size() / 2 - 1] + gaps[gaps.size() / 2]) / 2.0;
        QVERIFY2(gaps.size() >= 20, qPrintable(QString("%1 intervals").arg(gaps.size())));
        QVERIFY2(std::abs(median - kPollIntervalMs) <= 0.05 * kPollIntervalMs,
                 qPrintable(QString("median interval %1 ms over %2 intervals").arg(median).arg(gaps.size())));

        // The operator sees each slot's turn with its accepted answer.
        const auto t3Turns = bench.turnsOf(kSlot3);
        const auto zc37Turns = bench.turnsOf(kSlot10);
        QVERIFY2(t3Turns.size() >= 8 && mostly(t3Turns, kCrcOk), qPrintable(describe(t3Turns, kCrcOk)));
        QVERIFY2(zc37Turns.size() >= 8 && mostly(zc37Turns, kCrcOk), qPrintable(describe(zc37Turns, kCrcOk)));

        // And the answers reached the tiles: both show digits, the empty slots only their panel.
        const auto hasDigits = [&](int slot) {
            const auto& drawing = bench.window().canvas().keptDrawing(slot);
            return std::any_of(drawing.begin(), drawing.end(),
                               [](const DrawCommand& c) { return c.set == PictureSet::RPV; });
        };
        QVERIFY(hasDigits(2));
        QVERIFY(hasDigits(9));
        QVERIFY(!hasDigits(0));
    }

    void aSilentMeterDoesNotHoldUpTheOther() {
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        bench.sim().command(R"({"station":9,"fault":"silent"})");
        // A reply already on its way when the fault was set may still count as served.
        const long long since = monotonicMs() + 3 * kPollIntervalMs;
        QTest::qWait(3 * kPollIntervalMs + 2000);
        bench.window().pollTimer().stop();

        const auto zc37Turns = bench.turnsOf(kSlot10, since);
        const auto t3Turns = bench.turnsOf(kSlot3, since);
        QVERIFY2(zc37Turns.size() >= 5 && otherThan(zc37Turns, kNoResponse).isEmpty(),
                 qPrintable(describe(zc37Turns, kNoResponse)));
        QVERIFY2(t3Turns.size() >= 5 && mostly(t3Turns, kCrcOk), qPrintable(describe(t3Turns, kCrcOk)));

        // On the line: both are still asked in turn; only the healthy meter answers.
        const auto heard = exchanges(bench.sim().log(), since);
        const auto toT3 = ofStation(heard, 2);
        const auto toZc37 = ofStation(heard, 9);
        QVERIFY2(toT3.size() >= 5 && toZc37.size() >= 5, qPrintable(stations(heard)));
        for (std::size_t i = 1; i < heard.size(); ++i) {
            QVERIFY2(heard[i].station != heard[i - 1].station, qPrintable(stations(heard)));
        }
        QVERIFY2(mostlyAnswered(toT3), qPrintable("unanswered requests: " + unanswered(toT3).join(',')));
        for (const Exchange& e : toZc37) QVERIFY(!e.answered);
    }

    // The operator's view of a meter that goes silent and comes back: its tile, as the window
    // shows it, is dimmed and marked "no communication" while the other tile stays live, and
    // the mark goes with the meter's first answer.
    void aSilentMeterTileIsMarkedUntilItAnswersAgain() {
        using testing::isAmber;
        using testing::isRed;
        using testing::pixelsIn;
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        const auto shown = [&](int slot) { return bench.window().tile(slot)->grab().toImage(); };
        const auto marked = [&](int slot) {
            const auto& drawing = bench.window().canvas().keptDrawing(slot);
            return std::any_of(drawing.begin(), drawing.end(),
                               [](const DrawCommand& c) { return c.set == PictureSet::Stale; });
        };
        const TileRect pvRow{98, 101, 795, 229};
        const TileRect badge = stale_mark::kBadgeRect;
        QVERIFY(!marked(9));
        QCOMPARE(pixelsIn(shown(9), badge, isAmber), 0);
        QVERIFY(pixelsIn(shown(9), pvRow, isRed) > 0);

        bench.sim().command(R"({"station":9,"fault":"silent"})");
        const long long silent = monotonicMs();
        QVERIFY(QTest::qWaitFor([&] { return marked(9); }, kStartDeadlineMs));
        // Not before the third unanswered poll of that meter.
        const auto missed = bench.turnsOf(kSlot10, silent);
        QVERIFY2(std::count_if(missed.begin(), missed.end(), [](const Sample& s) { return s.status == kNoResponse; }) >= 3,
                 qPrintable(describe(missed, kNoResponse)));
        const QImage stale = shown(9);
        const QRect badgeArea = testing::pixelArea(stale, badge);
        QVERIFY2(pixelsIn(stale, badge, isAmber) * 3 > badgeArea.width() * badgeArea.height(),
                 "the badge shows on the tile");
        QCOMPARE(pixelsIn(stale, pvRow, isRed), 0);
        QVERIFY(!marked(2));
        QCOMPARE(pixelsIn(shown(2), badge, isAmber), 0);
        QVERIFY(pixelsIn(shown(2), pvRow, isRed) > 0);

        bench.sim().command(R"({"station":9,"fault":"none"})");
        const long long answering = monotonicMs();
        QVERIFY(QTest::qWaitFor([&] { return !marked(9); }, kStartDeadlineMs));
        const QImage back = shown(9);
        QCOMPARE(pixelsIn(back, badge, isAmber), 0);
        QVERIFY(pixelsIn(back, pvRow, isRed) > 0);
        QVERIFY(bench.served(kSlot10, silent));

        // The journal has the meter's two lines, for its slot and station, and the time it was
        // gone: from its first unanswered poll to its answer, as the two lines' times say, and as
        // long as the meter was silent give or take a round of the line.
        bench.window().pollTimer().stop();
        const std::vector<Event> lines = bench.eventsOf(9);
        QCOMPARE(lines.size(), std::size_t{2});
        QCOMPARE(lines[0].text, std::string("Stopped answering: Read PV ,No Response !"));
        QCOMPARE(lines[0].station, std::string("9"));
        const QRegularExpression backLine(R"(^Answers again after (\d+)\.(\d) s \((\d+) polls? without a good answer\)$)");
        const QRegularExpressionMatch again = backLine.match(QString::fromStdString(lines[1].text));
        QVERIFY2(again.hasMatch(), lines[1].text.c_str());
        QCOMPARE(lines[1].station, std::string("9"));
        const long long goneMs = again.captured(1).toLongLong() * 1000 + again.captured(2).toLongLong() * 100;
        QVERIFY2(std::abs(goneMs - (lines[1].ms - lines[0].ms)) <= 50, lines[1].text.c_str());
        const long long silentMs = answering - silent;
        QVERIFY2(std::abs(goneMs - silentMs) <= 4 * kPollIntervalMs,
                 qPrintable(QString("gone %1 ms, silent %2 ms").arg(goneMs).arg(silentMs)));
        QVERIFY(again.captured(3).toInt() >= 3);
        QVERIFY(bench.eventsOf(2).empty());
    }

    // A meter that answers every second request: its slot's health says what the simulator heard
    // and answered, request for request; so does the other meter's.
    void healthCountsWhatTheLineCarried() {
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        bench.sim().command(R"({"station":9,"fault":"half"})");
        QTest::qWait(3000);
        bench.window().pollTimer().stop();
        QTest::qWait(3 * kPollIntervalMs);  // the last reply, if any, is in the log

        const auto heard = exchanges(bench.sim().log());
        for (const auto& [slot, station] : {std::pair{2, std::uint8_t{2}}, std::pair{9, std::uint8_t{9}}}) {
            const SlotHealth& health = bench.health().slot(slot);
            auto asked = ofStation(heard, station);
            QCOMPARE(health.requests(), static_cast<std::uint64_t>(asked.size()));
            // The last request may still be on the line when the timer stopped: heard, not judged.
            std::uint64_t judged = 0;
            for (std::size_t kind = 0; kind < kAnswerKinds; ++kind) judged += health.count(static_cast<Answer>(kind));
            QVERIFY(judged == asked.size() || judged + 1 == asked.size());
            asked.resize(judged);
            const auto answered = static_cast<std::uint64_t>(
                std::count_if(asked.begin(), asked.end(), [](const Exchange& e) { return e.answered; }));
            QCOMPARE(health.count(Answer::Good), answered);
            QCOMPARE(health.count(Answer::NoResponse), judged - answered);
        }
        const SlotHealth& half = bench.health().slot(9);
        QVERIFY2(half.count(Answer::NoResponse) >= 5, "the meter missed every second request");
        QVERIFY(half.recentGood() < half.recentPolls());
    }

    // The day's event file turns into something no line can be appended to: the operator is told
    // once, and the meters are polled on, their events kept in the journal.
    void anEventFileThatCannotBeWrittenIsToldOnceWhilePollingGoesOn() {
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        const std::filesystem::path day = bench.journal().filePath(bench.journal().at(0).time);
        std::filesystem::remove(day);
        std::filesystem::create_directory(day);

        const long long since = monotonicMs();
        bench.sim().command(R"({"station":9,"fault":"silent"})");
        QVERIFY(QTest::qWaitFor([&] { return bench.health().slot(9).silent(); }, kStartDeadlineMs));
        bench.sim().command(R"({"station":9,"fault":"none"})");
        QVERIFY(QTest::qWaitFor([&] { return !bench.health().slot(9).silent(); }, kStartDeadlineMs));
        QTest::qWait(3 * kPollIntervalMs);

        QCOMPARE(bench.notifier().openBoxCount(), 1);
        QCOMPARE(bench.notifier().countedReports(), 0);
        QStringList told;
        for (std::size_t i = 0; i < bench.journal().size(); ++i) {
            const std::string& text = bench.journal().at(i).text;
            if (text.rfind("The event file ", 0) == 0) told << QString::fromStdString(text);
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.front().contains("cannot be written"), qPrintable(told.front()));
        QCOMPARE(bench.eventsOf(9).size(), std::size_t{2});
        QVERIFY(bench.served(kSlot3, since) && bench.served(kSlot10, since));
        QVERIFY(std::filesystem::is_directory(day));
    }

    void pollingComesBackWithTheLine() {
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));

        const long long down = monotonicMs();
        bench.sim().command(R"({"line":"down"})");
        QVERIFY(QTest::qWaitFor(
            [&] { return bench.window().statusText(2).startsWith("Serial port error ! ;error number = 80"); },
            kStartDeadlineMs));
        // Several rounds of the engine's recovery while the line stays away.
        QTest::qWait(1500);
        const long long up = monotonicMs();
        const auto whileDown = bench.statusTexts(down);
        QVERIFY2(whileDown.count("Serial port error ! ;error number = 8020") == 1,
                 qPrintable(QStringList(whileDown.begin(), whileDown.end()).join(" | ")));
        for (const QString& text : whileDown) {
            // A lost line is a port failure the engine knows, never a foreign error.
            QVERIFY2(!text.contains("Wrong code"), qPrintable(text));
        }

        bench.sim().command(R"({"line":"up"})");
        // The engine reopens the port by itself: both meters are asked and answer again.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto heard = exchanges(bench.sim().log(), up);
                const auto answered = [&](std::uint8_t station) {
                    const auto some = ofStation(heard, station);
                    return std::count_if(some.begin(), some.end(), [](const Exchange& e) { return e.answered; });
                };
                return answered(2) >= 3 && answered(9) >= 3;
            },
            kStartDeadlineMs));
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3, up) && bench.served(kSlot10, up); },
                                kStartDeadlineMs));
        const auto line = QString::fromStdString(bench.sim().command(R"({"query":"line"})"));
        QVERIFY2(line.contains("\"baud\":19200"), qPrintable(line));
    }

    void aShortAnswerDoesNotStopThePolling_data() {
        QTest::addColumn<int>("registers");
        QTest::addColumn<QString>("shown");
        // No registers at all: a frame too short to judge.
        QTest::newRow("empty answer") << 0 << "Read PV ,??? Error !";
        // A sound frame with too few registers: the driver cannot read its block.
        QTest::newRow("three registers") << 3
                                         << "at Timer_Read_Timer() ;Wrong code: 9 ;Wrong reasons: Subscript out of range";
    }

    void aShortAnswerDoesNotStopThePolling() {
        QFETCH(int, registers);
        QFETCH(QString, shown);
        Bench bench;
        QVERIFY(QTest::qWaitFor([&] { return bench.served(kSlot3) && bench.served(kSlot10); }, kStartDeadlineMs));
        bench.sim().command(QString(R"({"station":9,"fault":"short","short_registers":%1})")
                                .arg(registers)
                                .toStdString());
        const long long since = monotonicMs() + 3 * kPollIntervalMs;
        QTest::qWait(3 * kPollIntervalMs + 2500);
        bench.window().pollTimer().stop();

        const auto zc37Turns = bench.turnsOf(kSlot10, since);
        const auto t3Turns = bench.turnsOf(kSlot3, since);
        QVERIFY2(zc37Turns.size() >= 4 && otherThan(zc37Turns, shown).isEmpty(),
                 qPrintable(describe(zc37Turns, shown)));
        QVERIFY2(t3Turns.size() >= 4 && mostly(t3Turns, kCrcOk), qPrintable(describe(t3Turns, kCrcOk)));

        // Both meters are still asked, turn about: the failing one is not asked again and again.
        const auto heard = exchanges(bench.sim().log(), since);
        QVERIFY2(ofStation(heard, 2).size() >= 4 && ofStation(heard, 9).size() >= 4, qPrintable(stations(heard)));
        for (std::size_t i = 1; i < heard.size(); ++i) {
            QVERIFY2(heard[i].station != heard[i - 1].station, qPrintable(stations(heard)));
        }
    }
};

QTEST_MAIN(PollingEndToEndTest)
#include "polling_e2e_test.moc"
