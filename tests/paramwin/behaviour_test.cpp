// The parameter window driven as the operator drives it, through the real engine and the table
// drivers, with a recording port in place of the line.

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "window_bench.h"

using namespace dalmora;
using dalmora::testing::exceptionAnswer;
using dalmora::testing::request;
using dalmora::testing::chooseWithMouse;
using dalmora::testing::enterIn;
using dalmora::testing::press;
using dalmora::testing::typeInto;
using dalmora::testing::WindowBench;
namespace es = engine_state;

namespace {

// The station address init gives slot 2 ("5"); every request and answer below is built for it.
constexpr std::uint8_t kStation = 5;

// A T3 read-all answer: register 33 (DP) and SV (0) as given, the rest 0.
std::vector<std::uint16_t> t3Registers(std::uint16_t dp, std::uint16_t sv) {
    // 68 words, one for each register the Read All asks for, which is request(kStation, 3, 0, 68)
    // elsewhere in these tests.
    std::vector<std::uint16_t> words(68, 0);
    words[33] = dp;
    words[0] = sv;
    return words;
}


}  // namespace

// init builds a fresh WindowBench for each test, with slot 2 holding a T3 at station 5, and
// cleanup drops it, so no window, port or engine state carries over from one test to the next.
class BehaviourTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void enterInSetValueWritesItScaledAndOtherKeysSendNothing();
    void enterInTheBaudRateOrACalibrationBoxSendsNothing();
    void anEntryChosenWithTheMouseGoesOutOnEnter();
    void refusedWriteIsFollowedByReadAll();
    void twoQuickReadAllClicksGiveOneReadAll();
    void closingGivesTheSlotBackAndReopeningNamesTheNewSlot();
    void aDecimalPointScaledValueWaitsForThisWindowsReadAll();
    void aWrittenDecimalPointIsReadWithEverythingElse();
    void aValueNoRegisterTakesIsRefusedBeforeTheLine();
    void progressBarRunsFromSentToJudged();
    void readAllWithDecimalPointTwoMovesTheTilesDot();

private:
    // The defaults DP 1 and SV 1234 make the SV box show "123.4".
    void openT3AndReadAll(std::uint16_t dp = 1, std::uint16_t sv = 1234);
    std::unique_ptr<WindowBench> bench_;
};

void BehaviourTest::init() {
    bench_ = std::make_unique<WindowBench>();
    bench_->setSlot(2, "T3", "5");
}

void BehaviourTest::cleanup() {
    bench_.reset();
}

void BehaviourTest::openT3AndReadAll(std::uint16_t dp, std::uint16_t sv) {
    bench_->open(2);
    bench_->answerReadAll(kStation, t3Registers(dp, sv));
    QCOMPARE(bench_->window->statusText(2), QString("Read All Parameters ,CRC Ok !"));
    // The Read All's own traffic is cleared, so later checks see only the requests the test itself
    // causes.
    bench_->port.written.clear();
}

void BehaviourTest::enterInSetValueWritesItScaledAndOtherKeysSendNothing() {
    openT3AndReadAll(1, 1234);
    QCOMPARE(bench_->window->text(0), std::string("123.4"));
    QLineEdit* sv = bench_->textBox(0);
    sv->setText("30.5");
    // Keys other than Enter return true from press but leave the engine polling, so nothing is
    // sent.
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Tab, Qt::Key_Escape, Qt::Key_Space}) QVERIFY(press(sv, key));
    QCOMPARE(bench_->state.Engine_State, es::kStartPolling);

    // With DP 1, the typed "30.5" is scaled to 305 and goes out with function 6 to register 0.
    QVERIFY(press(sv, Qt::Key_Return, Qt::ShiftModifier));  // Enter counts whatever the modifiers
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    bench_->tick(2);
    QCOMPARE(bench_->lastWritten(), request(kStation, 6, 0, 305));
    QCOMPARE(bench_->window->statusText(2), QString("Write SV ,Please Wait ... "));
    // The meter's reply is queued as an echo of the write itself.
    bench_->port.queue(request(kStation, 6, 0, 305));
    bench_->tick(3);
    QCOMPARE(bench_->lastWritten(), request(kStation, 3, 0, 1));  // read back
    // The read-back answers 306 rather than 305, so "30.6" in the box proves it shows the meter's
    // value, not the typed one.
    bench_->port.queue(dalmora::testing::answer(kStation, 3, 1, 306));
    bench_->tick();
    QCOMPARE(bench_->window->text(0), std::string("30.6"));
    QCOMPARE(bench_->window->statusText(2), QString("Read SV ,CRC Ok !"));
}

void BehaviourTest::enterInTheBaudRateOrACalibrationBoxSendsNothing() {
    openT3AndReadAll();
    // Enter in the baud rate (43), in 56 and 67, and in the live register 4096 must leave the
    // engine polling.
    for (const int reg : {43, 56, 67, 4096}) {
        QWidget* control = bench_->window->valueControl(reg);
        QVERIFY(enterIn(control));
        QVERIFY2(bench_->state.Engine_State == es::kStartPolling, qPrintable(QString::number(reg)));
    }
    bench_->tick(3);
    // Byte 1 is the function code: three ticks may send polls (function 4) but no write.
    QVERIFY(bench_->port.written.empty() || bench_->lastWritten()[1] == 4);  // only polling
    QCOMPARE(bench_->list(43)->count(), 4);  // Enter never adds to a list
}

void BehaviourTest::anEntryChosenWithTheMouseGoesOutOnEnter() {
    openT3AndReadAll(1, 1234);
    QComboBox* dp = bench_->list(33);
    // Picking "00.00" only changes the list; the write waits for Enter and sends DP code 2 to
    // register 33.
    QVERIFY(chooseWithMouse(dp, "00.00"));
    QCOMPARE(dp->currentText(), QString("00.00"));
    QCOMPARE(bench_->state.Engine_State, es::kStartPolling);  // nothing until Enter
    QVERIFY(enterIn(dp));
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    bench_->tick(2);
    QCOMPARE(bench_->lastWritten(), request(kStation, 6, 33, 2));
}

void BehaviourTest::refusedWriteIsFollowedByReadAll() {
    openT3AndReadAll();
    bench_->textBox(2)->setText("50");  // OUTL
    QVERIFY(enterIn(bench_->textBox(2)));
    bench_->tick(2);
    // Once the meter answers the write with an exception, the status reports an address error, and
    // two ticks later the engine falls back to a full Read All of 68 registers from 0.
    bench_->port.queue(exceptionAnswer(kStation, 6, 2));
    bench_->tick();
    QCOMPARE(bench_->window->statusText(2), QString("Write OUTL ,Address Error !"));
    bench_->tick(2);
    QCOMPARE(bench_->lastWritten(), request(kStation, 3, 0, 68));
    QCOMPARE(bench_->window->statusText(2), QString("Read All Parameters ,Please Wait ... "));
}

void BehaviourTest::twoQuickReadAllClicksGiveOneReadAll() {
    bench_->open(2);
    auto* button = bench_->window->findChild<QPushButton*>("Command_None(0)");
    QTest::mouseClick(button, Qt::LeftButton);
    bench_->tick();
    // The second click comes while the first Read All is still on the line; the port must hold
    // just one such request, and SV 10 at DP 1 shows "1.0".
    QTest::mouseClick(button, Qt::LeftButton);
    bench_->answerReadAll(kStation, t3Registers(1, 10));
    const auto readAlls = std::count(bench_->port.written.begin(), bench_->port.written.end(),
                                     request(kStation, 3, 0, 68));
    QCOMPARE(readAlls, 1);
    QCOMPARE(bench_->window->text(0), std::string("1.0"));
    QCOMPARE(bench_->window->statusText(2), QString("Read All Parameters ,CRC Ok !"));
    QCOMPARE(bench_->state.Engine_State, es::kStartPolling);
}

void BehaviourTest::closingGivesTheSlotBackAndReopeningNamesTheNewSlot() {
    openT3AndReadAll();
    bench_->close();
    // Closing gives the slot back as kNoWindowSlot and destroys the window.
    QCOMPARE(bench_->state.Window_Slot, kNoWindowSlot);
    QVERIFY(bench_->window.isNull());

    bench_->setSlot(11, "T3", "17");
    ParameterWindow& again = bench_->open(11);
    // Slot index 11 is named "No.12" in the status, and the station comes from the slot's new ID
    // 17.
    QCOMPARE(again.statusText(1), QString("No.12 Slot ; ID = 17"));
    QCOMPARE(again.text(0), std::string("0.0"));  // nothing kept from the last opening
    bench_->answerReadAll(17, t3Registers(0, 77));
    QCOMPARE(bench_->port.written.back(), request(17, 3, 0, 68));
    // A Read All with DP 0 shows SV 77 unscaled.
    QCOMPARE(again.text(0), std::string("77"));
}

// The settings file may still hold an old DP: SV typed as 300 must not go out as 3000 before
// this window has read the meter's own.
void BehaviourTest::aDecimalPointScaledValueWaitsForThisWindowsReadAll() {
    // A DP code set in the slot's state before opening stands for an old value from the settings
    // file.
    bench_->state.slots[2].Decimal_Point_Code = 1;
    bench_->open(2);
    bench_->tick(2);  // Read All on the line, unanswered yet
    bench_->port.written.clear();
    bench_->textBox(0)->setText("300");
    QVERIFY(enterIn(bench_->textBox(0)));
    // SV depends on the DP, so before this window's Read All has succeeded, Enter in SV beeps and
    // is refused, and the engine goes to kReadAllCheck.
    QCOMPARE(bench_->state.Engine_State, es::kReadAllCheck);
    QCOMPARE(bench_->host.beeps, 1);
    QCOMPARE(bench_->window->statusText(2), QString("Write SV ,Read All Parameters first !"));

    bench_->textBox(2)->setText("50");  // OUTL is in tenths whatever the DP: it goes
    QVERIFY(enterIn(bench_->textBox(2)));
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    QCOMPARE(bench_->state.Write_Value, 500);

    // A Read All that fails leaves the refusal in force; one that succeeds ends it.
    bench_->state.Engine_State = es::kReadAll;
    bench_->tick(3);
    QCOMPARE(bench_->window->statusText(2), QString("Read All Parameters ,No Response !"));
    bench_->textBox(0)->setText("300");
    QVERIFY(enterIn(bench_->textBox(0)));
    QCOMPARE(bench_->host.beeps, 2);
    bench_->state.Engine_State = es::kReadAll;
    bench_->answerReadAll(kStation, t3Registers(0, 1));
    bench_->textBox(0)->setText("300");
    QVERIFY(enterIn(bench_->textBox(0)));
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    QCOMPARE(bench_->state.Write_Value, 300);  // the meter's DP 0, not the file's 1
}

// The typed "0000." is DP code 0. After the meter echoes the write, the engine goes to kReadAll
// rather than a one-register read-back, because the new DP changes how other registers are scaled.
void BehaviourTest::aWrittenDecimalPointIsReadWithEverythingElse() {
    openT3AndReadAll(1, 3000);
    QCOMPARE(bench_->window->text(0), std::string("300.0"));
    QVERIFY(typeInto(bench_->list(33), "0000."));
    QVERIFY(enterIn(bench_->list(33)));
    QCOMPARE(bench_->state.Write_Value, 0);
    bench_->tick(2);
    QCOMPARE(bench_->lastWritten(), request(kStation, 6, 33, 0));
    bench_->port.queue(request(kStation, 6, 33, 0));
    bench_->tick();
    QCOMPARE(bench_->window->statusText(2), QString("Write DP ,CRC Ok !"));
    QCOMPARE(bench_->state.Engine_State, es::kReadAll);  // not the one-register read-back
    // Unanswered, it leaves the new DP unknown: no scaled value goes out meanwhile.
    bench_->tick(3);
    QCOMPARE(bench_->window->statusText(2), QString("Read All Parameters ,No Response !"));
    bench_->textBox(0)->setText("300");
    QVERIFY(enterIn(bench_->textBox(0)));
    QCOMPARE(bench_->window->statusText(2), QString("Write SV ,Read All Parameters first !"));
    QCOMPARE(bench_->state.Engine_State, es::kStartPolling);

    QTest::mouseClick(bench_->window->findChild<QPushButton*>("Command_None(0)"), Qt::LeftButton);
    bench_->answerReadAll(kStation, t3Registers(0, 3000));
    // Only the answered Read All updates the slot's DP code, from 1 to 0, so SV 3000 now shows
    // "3000".
    QCOMPARE(bench_->state.slots[2].Decimal_Point_Code, 0);
    QCOMPARE(bench_->window->text(0), std::string("3000"));
    // SV 300 now means 300.
    bench_->textBox(0)->setText("300");
    QVERIFY(enterIn(bench_->textBox(0)));
    QCOMPARE(bench_->state.Write_Value, 300);
}

void BehaviourTest::aValueNoRegisterTakesIsRefusedBeforeTheLine() {
    openT3AndReadAll(1, 0);
    struct Case {
        int reg;
        QString text;
        QString status;
    };
    // With DP 1, "9999" scales to 99990, above 65535, and "-3276.9" scales to -32769, below
    // -32768. "RUNNING" is not one of RUN's entries, and 65536 does not fit register 8. Each case
    // beeps and sends nothing.
    const std::vector<Case> cases{
        {3, "RUNNING", "Write RUN ,Value not valid for this parameter !"},  // no such entry
        {0, "9999", "Write SV ,Value not valid for this parameter !"},      // 99990
        {2, "-3276.9", "Write OUTL ,Value not valid for this parameter !"}, // below -32768
        {8, "65536", "Write A1DT ,Value not valid for this parameter !"},
    };
    int beeps = bench_->host.beeps;
    for (const Case& c : cases) {
        QVERIFY(typeInto(bench_->window->valueControl(c.reg), c.text));
        QVERIFY(enterIn(bench_->window->valueControl(c.reg)));
        QCOMPARE(bench_->state.Engine_State, es::kStartPolling);
        QCOMPARE(bench_->host.beeps, ++beeps);
        QCOMPARE(bench_->window->statusText(2), c.status);
    }
    // The edges that fit still go.
    QVERIFY(typeInto(bench_->window->valueControl(8), "65535"));
    QVERIFY(enterIn(bench_->window->valueControl(8)));
    QCOMPARE(bench_->state.Write_Value, 65535);
    QVERIFY(typeInto(bench_->window->valueControl(8), "-32768"));
    QVERIFY(enterIn(bench_->window->valueControl(8)));
    // -32768 goes out as its 16-bit form, -32768 + 65536 = 32768.
    QCOMPARE(bench_->state.Write_Value, 32768);
}

void BehaviourTest::progressBarRunsFromSentToJudged() {
    bench_->state.serial.Baud_Rate = "2400";
    bench_->open(2);
    QProgressBar* bar = bench_->window->progressBar();
    bench_->tick(2);
    QCOMPARE(bar->value(), 0);
    // At 2400 baud the meter gets 3200 ms, so after 700 ms, about 22% of that, the bar should be
    // between 10 and 40.
    QTest::qWait(700);  // of the 3200 ms the meter gets at 2400 baud
    QVERIFY2(bar->value() > 10 && bar->value() < 40, qPrintable(QString::number(bar->value())));
    // The queued answer to the Read All judges it, and the bar fills to 100.
    bench_->port.queue(dalmora::testing::answer(kStation, 3, 68, 0));
    bench_->tick();
    QCOMPARE(bar->value(), 100);

    bench_->window->readAllParameters();
    bench_->tick(3);  // unanswered
    // An unanswered Read All, once judged as failed, returns the bar to 0.
    QCOMPARE(bar->value(), 0);

    // A Read All that is never judged (a write took the line) does not leave the bar standing.
    bench_->state.serial.Baud_Rate = "19200";
    bench_->window->readAllParameters();
    bench_->tick(2);
    // Forcing kWrite right after the Read All is sent means it is never judged; the bar must still
    // climb past 50 and then fall back to 0 within 3 s.
    bench_->state.Engine_State = es::kWrite;
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > 50, 1000);
    QTRY_COMPARE_WITH_TIMEOUT(bar->value(), 0, 3000);
}

void BehaviourTest::readAllWithDecimalPointTwoMovesTheTilesDot() {
    openT3AndReadAll(2, 1234);
    QCOMPARE(bench_->window->text(0), std::string("12.34"));
    // Reading DP 2 shows SV 1234 as "12.34" and stores code 2 in the slot's state, which the tile
    // drawing uses.
    QCOMPARE(bench_->state.slots[2].Decimal_Point_Code, 2);
    // The next poll of the slot paints its dots in the second cell from the right.
    bench_->state.Poll_Slot = 2;
    bench_->state.Engine_State = es::kStartPolling;
    bench_->tick(2);
    // A function-4 answer to the poll is what makes the tile repaint; each DP picture drawn for
    // slot 2 must sit at the same left edge.
    bench_->port.queue(dalmora::testing::answer(kStation, 4, 22, 0));
    bench_->tick();
    std::vector<int> dotLefts;
    for (const auto& drawn : bench_->tiles.drawn) {
        if (drawn.slot == 2 && drawn.command.set == PictureSet::DP) dotLefts.push_back(drawn.command.rect.left);
    }
    QCOMPARE(dotLefts, (std::vector<int>{458, 458}));
}

QTEST_MAIN(BehaviourTest)
#include "behaviour_test.moc"
