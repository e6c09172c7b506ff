// The HM15 and RWN5D8 windows: every register where the designed windows have it, with its
// caption, list, initial text and state, written out here on their own rather than read from the
// layout tables; then the windows driven through the engine and the table driver.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <map>
#include <vector>

#include "window_bench.h"

using namespace dalmora;
using dalmora::testing::request;
using dalmora::testing::enterIn;
using dalmora::testing::typeInto;
using dalmora::testing::WindowBench;
namespace es = engine_state;

namespace {

// Station number of slot 0's meter, which every test opens as "4"; requests the tests expect and
// answers they queue are addressed to it.
constexpr std::uint8_t kStation = 4;

// The lists of the two windows, entry by entry.
const std::map<QString, QStringList> kLists{
    {"AT", {"NO", "YES1", "YES2"}},
    {"HAND", {"NO", "YES"}},
    {"RUN", {"STOP", "GO", "HOLD"}},
    {"PROG", {"PTN1", "PTN2", "PTN3", "PTN4"}},
    {"HM15 PROG", {"OFF", "END1", "END2", "ENDA", "HOD1", "HOD2", "HODA", "LOP1", "LOP2", "LOPA"}},
    {"HM15 PTN", {"OFF", "PTN1", "PTN2"}},
    {"FU", {"A_NONE", "A_HI", "A_LO", "A_DIFH", "A_DIFL", "A_BDHI", "A_BDLO", "A_TON", "A_TOFF", "B_NONE", "B_HI",
            "B_LO", "B_DIFH", "B_DIFL", "B_BDHI", "B_BDLO", "B_TON", "B_TOFF"}},
    {"MD", {"NONE", "STDY", "LATH", "STLA"}},
    {"TYPE", {"T/C J", "T/C K", "T/C T", "T/C E", "T/C B", "T/C R", "T/C S", "T/C N", "T/C C", "D-PT", "J-PT", "LINE"}},
    {"CUT", {"NONE", "LO", "HI", "HILO"}},
    {"UNIT", {QString::fromUtf8("℃"), QString::fromUtf8("℉"), "ENG"}},
    {"DP", {"0000.", "000.0", "00.00", "0.000"}},
    {"ACT", {"REV", "DIR"}},
    {"PTME", {"HHMM", "MMSS"}},
    {"LOCK", {"0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111", "1000", "1001", "1010", "1011", "1100",
              "1101", "1110", "1111"}},
    {"BAUD", {"2400", "4800", "9600", "19200"}},
    {"PVSV", {"PV", "SV"}},
    {"SV2", {"SP1", "SP2"}},
    {"U", {"NONE", "A1SP", "A2SP", "AT", "HAND", "OUTL", "RUN", "PROG", "PB", "TI", "TD", "CT", "CPB", "CTI", "CTD",
           "CCT", "HYS1", "HYS2", "A1HY", "A2HY", "DB", "SPOF", "PVOF", "RAMP", "SSP", "OUT"}},
    {"P", {"NONE", "A1SP", "A2SP", "AT", "HAND", "OUTL", "RUN", "PROG", "PB", "TI", "TD", "CT", "CPB", "CTI", "CTD",
           "CCT", "HYS1", "HYS2", "A1HY", "A2HY", "DB", "SPOF", "PVOF"}},
};

// One register's box as designed. `list`: a key of kLists, or empty for a text box.
struct Box {
    // Register number: the key the test passes to the window's label(), valueControl() and text()
    // to find this box.
    int reg;
    QString tab;    // without its blanks; empty: outside the tab strip
    // Title of the QGroupBox that must be the parent of both the caption label and the value
    // control.
    QString frame;
    // Expected text of the caption label.
    QString caption;
    // Text the box shows straight after opening, before any answer from the meter is taken.
    QString initial;
    // False means greyed: the control is disabled and must also have Qt::NoFocus, so the keyboard
    // cannot reach it.
    bool enabled = true;
    // A key of kLists for a combo box whose entries must match that list in order; left empty, the
    // value control must not be a QComboBox.
    QString list{};
    // Checked only for registers 4096 and above: whether the read-only box's active text colour is
    // exactly RGB 192, 0, 0.
    bool darkRed = false;
};

// The RWN5D8 window, frame by frame.
std::vector<Box> rwn5d8Boxes() {
    // Entries omitting enabled and list take the defaults, so a box written with five fields is an
    // enabled text box; tab names are kept as the window spells them.
    std::vector<Box> boxes{
        {0, "", "Control Settings", "SV", "0.0"},
        {3, "", "Control Settings", "AT", "NO", true, "AT"},
        {4, "", "Control Settings", "HAND", "NO", true, "HAND"},
        {5, "", "Control Settings", "OUTL", "0.0"},
        {6, "", "Control Settings", "RUN", "GO", false, "RUN"},
        {7, "", "Control Settings", "PROG", "PTN1", true, "PROG"},
        {136, "User", "Ramp", "RAMP", "0.0", false},
        {137, "User", "Soft-start", "SSP", "0.0", false},
        {138, "User", "Soft-start", "OUT", "0.0", false},
        {1, "User", "Alarm 1", "A1SP", "0.0", false},
        {18, "User", "Alarm 1", "A1HY", "0.0", false},
        {32, "User", "Alarm 1", "A1FU", "NONE", false, "FU"},
        {33, "User", "Alarm 1", "A1MD", "NONE", false, "MD"},
        {2, "User", "Alarm 2", "A2SP", "0.0", false},
        {19, "User", "Alarm 2", "A2HY", "0.0", false},
        {34, "User", "Alarm 2", "A2FU", "NONE", false, "FU"},
        {35, "User", "Alarm 2", "A2MD", "NONE", false, "MD"},
        {8, "P.I.D", "P.I.D Heating", "PB", "0.0"},
        {9, "P.I.D", "P.I.D Heating", "TI", "0"},
        {10, "P.I.D", "P.I.D Heating", "TD", "0"},
        {11, "P.I.D", "P.I.D Heating", "CT", "0"},
        {16, "P.I.D", "P.I.D Heating", "HYS1", "0.0"},
        {96, "P.I.D", "P.I.D Heating", "MR", "0.0"},
        {97, "P.I.D", "P.I.D Heating", "AR", "0.0"},
        {12, "P.I.D", "P.I.D Cooling", "CPB", "0.0", false},
        {13, "P.I.D", "P.I.D Cooling", "CTI", "0", false},
        {14, "P.I.D", "P.I.D Cooling", "CTD", "0", false},
        {15, "P.I.D", "P.I.D Cooling", "CCT", "0", false},
        {17, "P.I.D", "P.I.D Cooling", "HYS2", "0.0", false},
        {20, "P.I.D", "P.I.D Cooling", "DB", "0.0", false},
        {21, "P.I.D", "PV/SV Offset", "SPOF", "0.0"},
        {22, "P.I.D", "PV/SV Offset", "PVOF", "0.0"},
        {24, "Option", "Input Type", "TYPE", "T/C K", true, "TYPE"},
        {139, "Option", "Measurement Unit", "CUT", "NONE", true, "CUT"},
        {25, "Option", "Measurement Unit", "UNIT", QString::fromUtf8("℃"), true, "UNIT"},
        {26, "Option", "Measurement Unit", "DP", "0000.", true, "DP"},
        {27, "Option", "Control Action", "ACT", "REV", true, "ACT"},
        {28, "Option", "Measurement range", "LOLT", "0.0"},
        {29, "Option", "Measurement range", "HILT", "0.0"},
        {30, "Option", "Filter settings", "FILT", "000.0"},
        {31, "Option", "Time unit", "PTME", "HHMM", true, "PTME"},
        {23, "Option", "Lock", "LOCK", "0111", true, "LOCK"},
        {36, "Option", "Communication settings", "ADDR", "1"},
        {37, "Option", "Communication settings", "BAUD", "9600", true, "BAUD"},
        {88, "Enginner", "Output Settings", "CH01", "00000"},
        {89, "Enginner", "Output Settings", "CL01", "00000"},
        {90, "Enginner", "Output Settings", "CH02", "00000", false},
        {91, "Enginner", "Output Settings", "CL02", "00000", false},
        {92, "Enginner", "Output Settings", "RTSH", "0", false},
        {93, "Enginner", "Output Settings", "RTSL", "0", false},
        {94, "Enginner", "Output Settings", "PVSV", "PV", false, "PVSV"},
        {95, "Enginner", "Output Settings", "SV2", "SP1", false, "SV2"},
        {38, "Program", "Program Setting", "PTN", "0"},
        {39, "Program", "Program Setting", "BAND", "0.0"},
        {4096, "Aux", "Read-Only", "PVPVOF", "0.0", true, {}, true},
        {4097, "Aux", "Read-Only", "OUT1", "0.0"},
        {4098, "Aux", "Read-Only", "OUT2", "0.0"},
        {4099, "Aux", "Read-Only", "FLAG", "0"},
        {4100, "Aux", "Read-Only", "MCODE", "0"},
        {4101, "Aux", "Read-Only", "AFLAG", "0"},
        {4103, "Aux", "Alarm", "ALM1_T", "00:00"},
        {4105, "Aux", "Alarm", "ALM2_T", "00:00"},
        {4106, "Aux", "P.I.D", "ROOMT", "0.0", true, {}, true},
        {4107, "Aux", "P.I.D", "PV0", "0.0", true, {}, true},
        {4108, "Aux", "P.I.D", "SV0", "0.0"},
        {4109, "Aux", "P.I.D", "SVSVOF", "0.0"},
        {4110, "Aux", "P.I.D", "ET0", "0.0"},
        {4111, "Aux", "P.I.D", "ET1", "0.0"},
        {4112, "Aux", "P.I.D", "ET2", "0.0"},
        {4113, "Aux", "P.I.D", "PBAND", "0.0"},
        {4114, "Aux", "P.I.D", "ARW", "0.0"},
        {4115, "Aux", "P.I.D", "POUT", "0.0"},
        {4116, "Aux", "P.I.D", "IOUT", "0.0"},
        {4117, "Aux", "P.I.D", "DOUT", "0"},
        {4118, "Aux", "P.I.D", "CPOUT", "0"},
        {4119, "Aux", "A/D", "A/D 0", "0.0"},
        {4120, "Aux", "A/D", "A/D 1", "0.0"},
        {4121, "Aux", "AutoTune", "PL", "0.0"},
        {4122, "Aux", "AutoTune", "PH", "0.0"},
        {4123, "Aux", "AutoTune", "TOF", "00:00:00:0"},
        {4124, "Aux", "AutoTune", "TON", "00:00:00:0"},
    };
    // Initial texts of the seven Fact/User lists at registers 104 to 110: i = 0 gives register
    // 104, caption "1-02" (arg pads i + 2 to two digits), showing "A1SP".
    const QStringList user{"A1SP", "A2SP", "AT", "HAND", "OUTL", "NONE", "NONE"};
    for (int i = 0; i < 7; ++i) {
        boxes.push_back({104 + i, "Fact", "User", QString("1-%1").arg(i + 2, 2, 10, QChar('0')), user[i], true, "U"});
    }
    // Initial texts of the fifteen Fact/P.I.D lists at registers 111 to 125, captioned "2-01" to
    // "2-15", all with the "P" entries.
    const QStringList pid{"PB",   "TI",   "TD",   "CT",   "CPB", "CTI",  "CTD", "CCT",
                          "HYS1", "HYS2", "A1HY", "A2HY", "DB",  "SPOF", "PVOF"};
    for (int i = 0; i < 15; ++i) {
        boxes.push_back({111 + i, "Fact", "P.I.D", QString("2-%1").arg(i + 1, 2, 10, QChar('0')), pid[i], true, "P"});
    }
    // Four patterns of four steps, each step three registers (SP, RT, ST), covering registers 40
    // to 87.
    for (int p = 1; p <= 4; ++p) {
        for (int s = 1; s <= 4; ++s) {
            // Twelve registers per pattern, three per step: p = 2, s = 1 gives 52, so RT1 of PTN 2
            // is 53; p = 4, s = 4 gives 85, so ST4 is 87.
            const int sp = 40 + 12 * (p - 1) + 3 * (s - 1);
            const QString frame = QString("PTN %1").arg(p);
            boxes.push_back({sp, "Program", frame, QString("SP%1").arg(s), "20.0"});
            boxes.push_back({sp + 1, "Program", frame, QString("RT%1").arg(s), "60"});
            boxes.push_back({sp + 2, "Program", frame, QString("ST%1").arg(s), "60"});
        }
    }
    // Together with the explicit entries this comes to the 151 boxes the first test expects.
    return boxes;
}

// The HM15 window: the RWN5D8 one with sixteen greyed segments, two lists of its own and the
// other controls greyed.
std::vector<Box> hm15Boxes() {
    // Built from the RWN5D8 list so that both windows are compared against the same captions and
    // frames apart from the changes below.
    std::vector<Box> boxes;
    for (Box box : rwn5d8Boxes()) {
        // The four patterns' registers 40 to 87 are dropped here and replaced by the sixteen
        // segments added after the loop.
        if (box.reg >= 40 && box.reg <= 87) continue;
        // Replacement boxes are assigned before the enable loop, but neither 7 nor 38 is in that
        // loop's list, so both stay greyed.
        if (box.reg == 7) box = {7, "", "Control Settings", "PROG", "OFF", false, "HM15 PROG"};
        if (box.reg == 38) box = {38, "Program", "Program Setting", "PTN", "OFF", false, "HM15 PTN"};
        // BAND keeps its caption and frame but is greyed on HM15.
        if (box.reg == 39) box.enabled = false;
        // Registers greyed on RWN5D8 that HM15 enables: the alarm, cooling, ramp, soft-start and
        // second-output boxes.
        for (const int reg : {1, 2, 18, 19, 32, 33, 34, 35, 12, 13, 14, 15, 17, 20, 90, 91, 92, 93, 94, 95, 136, 137, 138}) {
            if (box.reg == reg) box.enabled = true;
        }
        boxes.push_back(box);
    }
    // The segment count replaces exactly the 48 dropped registers, so both models have the same
    // number of boxes.
    for (int n = 1; n <= 16; ++n) {
        // Three registers per segment, with no gap between segments: n = 5 gives 52, and n = 16
        // gives 85, so ST16 is 87.
        const int sp = 40 + 3 * (n - 1);
        const QString frame = QString("Seg %1").arg(n);
        boxes.push_back({sp, "Program", frame, QString("SP%1").arg(n), "20.0", false});
        boxes.push_back({sp + 1, "Program", frame, QString("RT%1").arg(n), "60", false});
        boxes.push_back({sp + 2, "Program", frame, QString("ST%1").arg(n), "60", false});
    }
    return boxes;
}

// Entry texts of a combo box in their order, for comparison with a kLists row.
QStringList entries(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

// A read-all answer of 140 registers: the DP code, SV and what is given, the rest 0.
std::vector<std::uint16_t> registers(std::uint16_t dp, std::uint16_t sv,
                                     const std::vector<std::pair<int, std::uint16_t>>& more = {}) {
    // Words at register offsets 0 to 139; any register not set below reads as 0.
    std::vector<std::uint16_t> words(140, 0);
    // DP code is set first, so an entry for register 26 in `more` overrides it; registers(83, 250)
    // makes the window show SV as "25.0".
    words[26] = dp;
    words[0] = sv;
    // at() throws std::out_of_range for a register of 140 or more instead of writing past the
    // vector.
    for (const auto& [reg, value] : more) words.at(static_cast<std::size_t>(reg)) = value;
    return words;
}

// A meter's answer to a read, holding `words`.
Bytes readAnswer(std::uint8_t station, std::uint8_t function, const std::vector<std::uint16_t>& words) {
    // Station, function and byte count, followed by each word high byte first: {106} gives bytes
    // 0x00 0x6A after a count of 2.
    Bytes bytes{station, function, static_cast<std::uint8_t>(2 * words.size())};
    for (const std::uint16_t word : words) {
        bytes.push_back(static_cast<std::uint8_t>(word >> 8));
        bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    // The CRC is appended last, so the window's CRC check accepts the answer.
    return dalmora::testing::withCrc(bytes);
}


}  // namespace

// QTest runs the private slots as test functions, each _data slot supplying rows to the slot of
// the same name without it.
class LargeWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows give the model name; the test below runs once per row.
    void everyRegisterAtItsTabAndFrameWithItsTextAndState_data();
    void everyRegisterAtItsTabAndFrameWithItsTextAndState();
    void programFramesSitWhereDesigned();

    // The tests from here on drive the window through the bench's engine state and fake port
    // instead of only inspecting the layout.
    void enterInA1spWritesOnHM15AndCannotHappenOnRWN5D8();
    void aPatternChosenInProgWritesItsCode();
    void enterInBaudSendsNothingAndEnterInCutWrites();
    void aWrittenDecimalPointIsReadWithEverythingElse();
    void anEntryThatCannotBeSentIsRefusedBeforeTheLine();
    void liveValuesOfTheWindowsMeterFillTheAuxTab();
};

void LargeWindowTest::everyRegisterAtItsTabAndFrameWithItsTextAndState_data() {
    QTest::addColumn<QString>("model");
    QTest::newRow("RWN5D8") << "RWN5D8";
    QTest::newRow("HM15") << "HM15";
}

// Opens slot 0 as the given model and checks every expected box against the real widgets, then
// that no extra boxes exist.
void LargeWindowTest::everyRegisterAtItsTabAndFrameWithItsTextAndState() {
    QFETCH(QString, model);
    WindowBench bench;
    // Slot 0 holds the model at station "4", matching kStation.
    bench.setSlot(0, model.toStdString(), "4");
    ParameterWindow& window = bench.open(0);
    const std::vector<Box> boxes = model == "HM15" ? hm15Boxes() : rwn5d8Boxes();

    QCOMPARE(window.windowTitle(), model == "HM15" ? QString("HM15+ Parameter") : QString("RWN5D8 Parameter"));
    // With DALMORA_LAYOUT_SHOTS set to a folder, every tab as designed, to look at.
    if (const QString folder = qEnvironmentVariable("DALMORA_LAYOUT_SHOTS"); !folder.isEmpty()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int tab = 0; tab < window.tabBar()->count(); ++tab) {
            window.tabBar()->setCurrentIndex(tab);
            QVERIFY(window.grab().save(QString("%1/%2-tab%3.png").arg(folder, model).arg(tab)));
        }
        window.tabBar()->setCurrentIndex(2);
    }
    // The window must open on the Option tab; the tab texts carry blanks, which the check below
    // trims away.
    QCOMPARE(window.tabBar()->tabText(window.tabBar()->currentIndex()), QString(" Option "));
    // Each register once, and no box besides.
    QCOMPARE(window.findChildren<QLabel*>(QRegularExpression("^Label_Para\\(")).size(),
             static_cast<qsizetype>(boxes.size()));
    // Guards the expected lists themselves: a dropped or duplicated entry above would otherwise
    // pass unnoticed.
    QCOMPARE(boxes.size(), std::size_t{124 + 27});
    for (const Box& box : boxes) {
        const QString where = model + " register " + QString::number(box.reg);
        QLabel* label = window.label(box.reg);
        QWidget* value = window.valueControl(box.reg);
        QVERIFY2(label != nullptr && value != nullptr, qPrintable(where));
        QCOMPARE(label->text(), box.caption);
        auto* frame = qobject_cast<QGroupBox*>(value->parentWidget());
        // Label and value must sit in the same group box, not merely next to each other on screen.
        QVERIFY2(frame != nullptr && label->parentWidget() == frame, qPrintable(where));
        QCOMPARE(frame->title(), box.frame);
        // A box with no tab sits in a frame placed directly on the window, outside the tab pages.
        if (box.tab.isEmpty()) {
            QCOMPARE(frame->parentWidget(), &window);
        } else {
            const QString page = frame->parentWidget()->objectName();
            // Takes the page number from the object name: "SSTab2_Page(2)" becomes "2)" after mid,
            // then "2" after chopped, then 2.
            const int tab = page.mid(page.indexOf('(') + 1).chopped(1).toInt();
            QVERIFY2(page.startsWith("SSTab2_Page("), qPrintable(where));
            QCOMPARE(window.tabBar()->tabText(tab).trimmed(), box.tab);
        }
        QCOMPARE(QString::fromStdString(window.text(box.reg)), box.initial);
        // The failure message says which way the state was wrong: expected enabled but found
        // greyed, or the reverse.
        QVERIFY2(value->isEnabled() == box.enabled, qPrintable(where + (box.enabled ? " greyed" : " not greyed")));
        if (!box.enabled) QCOMPARE(value->focusPolicy(), Qt::NoFocus);
        auto* list = qobject_cast<QComboBox*>(value);
        // A list must exist exactly where a list key is given, so a text box in place of a list
        // fails here.
        QVERIFY2((list != nullptr) == !box.list.isEmpty(), qPrintable(where));
        if (list != nullptr) QCOMPARE(entries(list), kLists.at(box.list));
        // Auxiliary registers are read-only text boxes; only the ones marked darkRed may show the
        // 192, 0, 0 text colour.
        if (box.reg >= 4096) {
            QVERIFY(qobject_cast<QLineEdit*>(value)->isReadOnly());
            QCOMPARE(value->palette().color(QPalette::Active, QPalette::Text) == QColor(192, 0, 0), box.darkRed);
        }
    }
}

// The program tab as designed: four patterns one above the other with their steps side by
// side, or sixteen segments four by four, all greyed on HM15.
void LargeWindowTest::programFramesSitWhereDesigned() {
    // Expected geometry in twips, converted with the window's own DPI so the test holds on any
    // screen.
    struct Case {
        QString model;
        int reg;          // the box
        QRect frame;      // its frame in twips, in the window
        QPoint value;     // its box in twips, in the frame
    };
    // Steps sit side by side within a pattern and SP, RT, ST stack at 315, 630 and 945; HM15
    // segments are narrower frames placed four across.
    const std::vector<Case> cases{
        {"RWN5D8", 40, {2310, 420, 7050, 1380}, {735, 315}},     // PTN 1, SP1
        {"RWN5D8", 49, {2310, 420, 7050, 1380}, {5460 + 630, 315}},  // PTN 1, SP4
        {"RWN5D8", 87, {2310, 4830, 7050, 1380}, {6090, 945}},   // PTN 4, ST4
        {"RWN5D8", 53, {2310, 1890, 7050, 1380}, {735, 630}},    // PTN 2, RT1
        {"RWN5D8", 38, {105, 3675, 2115, 1065}, {735, 315}},     // Program Setting
        {"HM15", 40, {2310, 420, 1695, 1380}, {735, 315}},       // Seg 1
        {"HM15", 49, {7665, 420, 1695, 1380}, {735, 315}},       // Seg 4
        {"HM15", 52, {2310, 1890, 1695, 1380}, {735, 315}},      // Seg 5
        {"HM15", 87, {7665, 4830, 1695, 1380}, {735, 945}},      // Seg 16, ST16
    };
    for (const Case& c : cases) {
        WindowBench bench;
        bench.setSlot(0, c.model.toStdString(), "4");
        ParameterWindow& window = bench.open(0);
        // The vertical logical DPI is used for both axes, the same single factor the expected
        // values are converted with.
        const double dpi = window.logicalDpiY();
        const auto px = [dpi](int twips) { return twipsToPixels(twips, dpi); };
        QWidget* value = window.valueControl(c.reg);
        auto* frame = qobject_cast<QGroupBox*>(value->parentWidget());
        const QPoint frameAt = frame->mapTo(&window, QPoint(0, 0));
        QCOMPARE(frameAt, QPoint(px(c.frame.left()), px(c.frame.top())));
        // The expected width is taken between the two converted edges rather than from the width
        // converted on its own.
        QCOMPARE(frame->width(), px(c.frame.left() + c.frame.width()) - px(c.frame.left()));
        QCOMPARE(value->pos(), QPoint(px(c.value.x()), px(c.value.y())));
        // On HM15 the whole segment frame is greyed, not only its boxes; on RWN5D8 the pattern
        // frames stay enabled.
        QCOMPARE(frame->isEnabled(), c.model == "RWN5D8");
    }
}

// Same register, same text, opposite outcome: HM15 enables A1SP, RWN5D8 greys it.
void LargeWindowTest::enterInA1spWritesOnHM15AndCannotHappenOnRWN5D8() {
    for (const std::string model : {"HM15", "RWN5D8"}) {
        WindowBench bench;
        bench.setSlot(0, model, "4");
        bench.open(0);
        // DP code 83 with SV 250 gives one decimal, shown as "25.0", so "12.5" below scales to
        // 125.
        bench.answerReadAll(kStation, registers(83, 250));
        QCOMPARE(bench.window->text(0), std::string("25.0"));
        // Cleared so the later checks see only what the Enter key caused, not the Read All.
        bench.port.written.clear();
        QLineEdit* a1sp = bench.textBox(1);
        a1sp->setText("12.5");
        // Greyed on RWN5D8: the keyboard cannot reach it.
        QCOMPARE(enterIn(a1sp), model == "HM15");
        if (model == "HM15") {
            QCOMPARE(bench.state.Engine_State, es::kWrite);
            // Two ticks are enough for the engine to put the queued write on the line.
            bench.tick(2);
            QCOMPARE(bench.lastWritten(), request(kStation, 6, 1, 125));
        } else {
            QVERIFY(!a1sp->isEnabled());
            QCOMPARE(bench.state.Engine_State, es::kStartPolling);
            bench.tick(2);
            // With no write queued, the engine only polls: every frame sent carries function 4.
            for (const Bytes& sent : bench.port.written) QCOMPARE(sent[1], std::uint8_t{4});  // polls only
        }
    }
}

void LargeWindowTest::aPatternChosenInProgWritesItsCode() {
    WindowBench bench;
    bench.setSlot(0, "RWN5D8", "4");
    bench.open(0);
    // PROG is read as 104, which the window shows as "PTN2".
    bench.answerReadAll(kStation, registers(83, 0, {{7, 104}}));
    QCOMPARE(bench.window->text(7), std::string("PTN2"));
    QVERIFY(typeInto(bench.list(7), "PTN4"));
    QVERIFY(enterIn(bench.list(7)));
    bench.tick(2);
    // Choosing PTN4 and Enter writes 106 to register 7 with function 6.
    QCOMPARE(bench.lastWritten(), request(kStation, 6, 7, 106));
    // The meter's answer to a write echoes the request, so queuing it lets the engine go on to the
    // read-back.
    bench.port.queue(request(kStation, 6, 7, 106));
    bench.tick(3);
    // After a single-register write the engine reads that one register back with function 3.
    QCOMPARE(bench.lastWritten(), request(kStation, 3, 7, 1));  // read back
    bench.port.queue(readAnswer(kStation, 3, {106}));
    bench.tick();
    // The box shows the read-back value, not merely what was typed.
    QCOMPARE(bench.window->text(7), std::string("PTN4"));
    QCOMPARE(bench.window->statusText(2), QString("Read PROG ,CRC Ok !"));
}

// DP code 82 here; Enter in BAUD and in the two auxiliary boxes leaves the engine polling, while
// CUT and OUT do write.
void LargeWindowTest::enterInBaudSendsNothingAndEnterInCutWrites() {
    WindowBench bench;
    bench.setSlot(0, "HM15", "4");
    bench.open(0);
    bench.answerReadAll(kStation, registers(82, 0));
    for (const int reg : {37, 4096, 4123}) {
        QVERIFY(enterIn(bench.window->valueControl(reg)));
        // The register number is the failure message, naming which box started something.
        QVERIFY2(bench.state.Engine_State == es::kStartPolling, qPrintable(QString::number(reg)));
    }
    QVERIFY(typeInto(bench.list(139), "HILO"));
    QVERIFY(enterIn(bench.list(139)));
    QCOMPARE(bench.state.Engine_State, es::kWrite);
    // The value the engine will write for the CUT entry "HILO".
    QCOMPARE(bench.state.Write_Value, 150);
    bench.textBox(138)->setText("55.5");  // OUT: the last text box written
    QVERIFY(enterIn(bench.textBox(138)));
    // With DP code 82, where SV shows no decimals, OUT's "55.5" still scales to 555: OUT keeps its
    // own one decimal.
    QCOMPARE(bench.state.Write_Value, 555);
}

// "DP" written: everything it scales is read again at once, and a scaled value typed meanwhile
// waits for that Read All, so that a set point never goes out ten or a hundred times off.
void LargeWindowTest::aWrittenDecimalPointIsReadWithEverythingElse() {
    WindowBench bench;
    // The fourth argument is the DP code the slot starts with before any read; the Read All below
    // replaces it.
    bench.setSlot(0, "HM15", "4", 84);  // the settings file's code
    bench.open(0);
    // The Read All is sent but not answered, so the window has no trusted DP yet.
    bench.tick(2);  // the Read All on the line, unanswered yet
    bench.textBox(0)->setText("30");
    QVERIFY(enterIn(bench.textBox(0)));
    // A scaled value is refused until a Read All has been taken, and the engine stays waiting for
    // that answer.
    QCOMPARE(bench.window->statusText(2), QString("Write SV ,Read All Parameters first !"));
    QCOMPARE(bench.state.Engine_State, es::kReadAllCheck);

    // Put back into kReadAll so answerReadAll is taken as the answer to the pending read.
    bench.state.Engine_State = es::kReadAll;
    bench.answerReadAll(kStation, registers(83, 300));
    // The meter's code 83 replaces the settings file's 84, and SV 300 shows as "30.0".
    QCOMPARE(bench.state.slots[0].Decimal_Point_Code, 83);
    QCOMPARE(bench.window->text(0), std::string("30.0"));
    bench.port.written.clear();

    QVERIFY(typeInto(bench.list(26), "0000."));
    QVERIFY(enterIn(bench.list(26)));
    // The entry "0000." is written as code 82.
    QCOMPARE(bench.state.Write_Value, 82);
    bench.tick(2);
    QCOMPARE(bench.lastWritten(), request(kStation, 6, 26, 82));
    bench.port.queue(request(kStation, 6, 26, 82));
    bench.tick();
    QCOMPARE(bench.window->statusText(2), QString("Write DP ,CRC Ok !"));
    // A DP write leads straight into a full Read All, because every scaled register's text changes
    // with it.
    QCOMPARE(bench.state.Engine_State, es::kReadAll);  // not the one-register read-back

    // Typed while that Read All is outstanding, SV is refused again rather than scaled with the
    // old decimal point.
    bench.textBox(0)->setText("30");
    QVERIFY(enterIn(bench.textBox(0)));
    QCOMPARE(bench.window->statusText(2), QString("Write SV ,Read All Parameters first !"));
    bench.answerReadAll(kStation, registers(82, 300));
    // The last request sent was the full read: function 3 from register 0 for 140 registers.
    QCOMPARE(bench.lastWritten(), request(kStation, 3, 0, 140));
    QCOMPARE(bench.state.slots[0].Decimal_Point_Code, 82);
    // Under code 82, SV 300 shows as "300", so "30" now writes 30 and not 300.
    QCOMPARE(bench.window->text(0), std::string("300"));
    bench.textBox(0)->setText("30");
    QVERIFY(enterIn(bench.textBox(0)));
    QCOMPARE(bench.state.Engine_State, es::kWrite);
    QCOMPARE(bench.state.Write_Value, 30);
}

void LargeWindowTest::anEntryThatCannotBeSentIsRefusedBeforeTheLine() {
    WindowBench bench;
    bench.setSlot(0, "HM15", "4");
    bench.open(0);
    // DP code 85 gives three decimals, so SV "70" would need 70000.
    bench.answerReadAll(kStation, registers(85, 0));
    bench.port.written.clear();
    struct Case {
        int reg;
        QString text;
        QString status;
    };
    const std::vector<Case> cases{
        {26, "0.0000", "Write DP ,Value not valid for this parameter !"},     // no such entry
        {104, "SPP", "Write 1-02 ,Value not valid for this parameter !"},
        {32, "", "Write A1FU ,Value not valid for this parameter !"},
        {88, "1E12", "Write CH01 ,Value not valid for this parameter !"},     // no 32-bit number
        {0, "70", "Write SV ,Value not valid for this parameter !"},          // 70000 at three decimals
        {89, "65536", "Write CL01 ,Value not valid for this parameter !"},
        {9, "-40000", "Write TI ,Value not valid for this parameter !"},
    };
    // Each refusal must beep once, counted against the host's running total.
    int beeps = bench.host.beeps;
    for (const Case& c : cases) {
        QVERIFY(typeInto(bench.window->valueControl(c.reg), c.text));
        QVERIFY(enterIn(bench.window->valueControl(c.reg)));
        // A refused entry never reaches the write state, so nothing goes on the line.
        QVERIFY2(bench.state.Engine_State == es::kStartPolling, qPrintable(c.text));
        QCOMPARE(bench.window->statusText(2), c.status);
        QCOMPARE(bench.host.beeps, ++beeps);
    }
    // Ticks give any wrongly queued write time to go out before checking that only polls were
    // sent.
    bench.tick(3);
    for (const Bytes& sent : bench.port.written) QCOMPARE(sent[1], std::uint8_t{4});  // polls only
}

// Two meters polled by the same engine; only answers from slot 0's station may change slot 0's
// window.
void LargeWindowTest::liveValuesOfTheWindowsMeterFillTheAuxTab() {
    WindowBench bench;
    bench.setSlot(0, "RWN5D8", "4");
    bench.setSlot(1, "RWN5D8", "5");
    bench.open(0);
    // DP code 84 gives two decimals, so PVPVOF's 0xFF9C, read as a signed -100, shows as "-1.00".
    bench.answerReadAll(kStation, registers(84, 0));
    // One word for each auxiliary register from 4096 to 4124, as one function 4 answer carries
    // them.
    std::vector<std::uint16_t> block(29, 0);
    block[0] = 0xFF9C;   // PVPVOF -1.00
    // Word 27 is register 4123, TOF: 0x0259 is 601, shown as "00:01:00:1".
    block[27] = 0x0259;  // TOF
    // Slot 1's meter first: its values must not reach the window of slot 0.
    bench.state.Poll_Slot = 1;
    bench.state.Engine_State = es::kStartPolling;
    bench.tick(2);
    bench.port.queue(readAnswer(5, 4, block));
    bench.tick();
    // Station 5's answer, with the same words, left the window untouched.
    QCOMPARE(bench.window->text(4096), std::string("0.0"));
    bench.port.queue(readAnswer(kStation, 4, block));
    bench.tick();
    QCOMPARE(bench.window->text(4096), std::string("-1.00"));
    QCOMPARE(bench.window->text(4123), std::string("00:01:00:1"));
    // Word 7, register 4103, is zero in the block and shows as "00:00".
    QCOMPARE(bench.window->text(4103), std::string("00:00"));
}

// QTEST_MAIN supplies a main that creates the application and runs every test slot of
// LargeWindowTest.
QTEST_MAIN(LargeWindowTest)
#include "large_window_test.moc"
