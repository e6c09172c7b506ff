// Each model's layout table walked against the window built from it: every register's caption
// and value control where the table puts them, with their texts and lists, and nothing on a tab
// covering or cut off anything else.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <set>

#include "window_bench.h"

using namespace dalmora;
using dalmora::testing::WindowBench;
namespace pw = dalmora::paramwin;

// Registering the pointer type lets the QTest data column hold a layout table, so each data-driven
// test below runs once for every table in kLayouts.
Q_DECLARE_METATYPE(const pw::ParameterLayout*)

namespace {

// Converts using the view's data and size, so a string_view from a table need not end in a null
// character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A control's rectangle in the window's coordinates.
QRect inWindow(const QWidget* control, const QWidget* window) {
    // mapTo gives the control's top-left corner in the window's coordinates, and the size stays as
    // it is, so controls from different frames and tab pages can be compared with each other.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Collects the item texts in list order, so comparing the result checks both the entries and their
// order.
QStringList entries(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
}

}  // namespace

// Three of the tests are table-driven: their _data slots all forward to layouts_data, so each of
// them gets one row per model table. The remaining three run once each.
class LayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layouts_data();
    void everyRegisterHasItsCaptionAndControlInItsFrame_data() { layouts_data(); }
    void everyRegisterHasItsCaptionAndControlInItsFrame();
    void noControlOverlapsAnotherOrLeavesItsFrame_data() { layouts_data(); }
    void noControlOverlapsAnotherOrLeavesItsFrame();
    void windowOpensOnItsOptionTabWithTheCommandsThatNeedAMeterGreyed_data() { layouts_data(); }
    void windowOpensOnItsOptionTabWithTheCommandsThatNeedAMeterGreyed();
    void everyRegisterOfTheMapHasABox();
    void t3ShowsItsDesignedTextsBeforeReadAll();
    void theChecksOfATableFindOverlapAndClipping();
};

// Adds one row per entry of kLayouts, named after its window name, so a failure shows which
// model's table broke.
void LayoutTest::layouts_data() {
    QTest::addColumn<const pw::ParameterLayout*>("layout");
    for (const pw::ParameterLayout* layout : pw::kLayouts) QTest::newRow(layout->windowName.data()) << layout;
}

// Opens the window for the table's model in slot 0 with station "1", then finds each row's caption
// and value control by object name and checks their parent, texts, list entries, enabled state and
// colours against the row and its frame.
void LayoutTest::everyRegisterHasItsCaptionAndControlInItsFrame() {
    QFETCH(const pw::ParameterLayout*, layout);
    WindowBench bench;
    bench.setSlot(0, std::string(layout->model), "1");
    ParameterWindow& window = bench.open(0);

    // The total count of captions must equal the number of rows. With exactly one caption per
    // register below, this means no caption exists that a row does not ask for.
    QCOMPARE(window.findChildren<QLabel*>(QRegularExpression("^Label_Para\\(")).size(),
             static_cast<qsizetype>(layout->rows.size()));
    for (const pw::LayoutRow& row : layout->rows) {
        const QString reg = QString::number(row.reg);
        const auto labels = window.findChildren<QLabel*>("Label_Para(" + reg + ")");
        const auto texts = window.findChildren<QLineEdit*>("Text_Para(" + reg + ")");
        const auto lists = window.findChildren<QComboBox*>("Combo_Para(" + reg + ")");
        QVERIFY2(labels.size() == 1, qPrintable(reg));
        // A register has either a line edit or a combo box, never both and never neither.
        QVERIFY2(texts.size() + lists.size() == 1, qPrintable(reg));
        QCOMPARE(labels[0]->text(), qs(row.caption));
        QCOMPARE(window.caption(row.reg), std::string(row.caption));

        // The check above guarantees that exactly one of the two lists holds a control, so
        // indexing [0] is sound.
        QWidget* value = texts.isEmpty() ? static_cast<QWidget*>(lists[0]) : texts[0];
        QGroupBox* frame = window.frame(row.frame);
        QCOMPARE(value->parentWidget(), frame);
        QCOMPARE(labels[0]->parentWidget(), frame);
        QCOMPARE(frame->title(), qs(layout->frames[static_cast<std::size_t>(row.frame)].caption));
        const int tab = layout->frames[static_cast<std::size_t>(row.frame)].tab;
        // A frame marked kAllTabs sits directly on the window and shows on every tab. Any other
        // frame belongs to the tab page named SSTab2_Page(n), where n is its tab.
        if (tab == pw::kAllTabs) {
            QCOMPARE(frame->parentWidget(), &window);
        } else {
            QCOMPARE(frame->parentWidget()->objectName(), QString("SSTab2_Page(%1)").arg(tab));
        }

        // No meter has been read yet, so the text shown must be the row's designed initial text.
        QCOMPARE(QString::fromStdString(window.text(row.reg)), qs(row.initialText));
        QCOMPARE(value->toolTip(), qs(row.tooltip));
        // A disabled frame greys all it holds.
        QCOMPARE(value->isEnabled(), row.enabled && layout->frames[static_cast<std::size_t>(row.frame)].enabled);
        // Only the row's own enabled flag decides the focus policy. A control in a disabled frame
        // stays focusable if its row is enabled.
        QCOMPARE(value->focusPolicy() == Qt::NoFocus, !row.enabled);
        if (row.control == pw::ControlKind::List) {
            QVERIFY2(!lists.isEmpty(), qPrintable(reg));
            QStringList expected;
            for (const std::string_view entry : row.choices) expected << qs(entry);
            QCOMPARE(entries(lists[0]), expected);
        } else {
            QVERIFY2(!texts.isEmpty(), qPrintable(reg));
            // Live rows are read-only and right-aligned. Every other text row is editable and
            // centred.
            QCOMPARE(texts[0]->isReadOnly(), row.isLive());
            QCOMPARE(texts[0]->alignment() & Qt::AlignHorizontal_Mask,
                     row.isLive() ? Qt::AlignRight : Qt::AlignHCenter);
        }
        // Each row has one of two designed colours: DarkRed rows use the first, every other row
        // uses the second.
        const QColor designed = row.colour == pw::ValueColour::DarkRed ? QColor(192, 0, 0) : QColor(33, 132, 169);
        QCOMPARE(value->palette().color(QPalette::Active, QPalette::Text), designed);
        // What is shown as it is drawn: a greyed control in the style's grey, not in its colour.
        QCOMPARE(value->palette().color(value->palette().currentColorGroup(), QPalette::Text) == designed,
                 value->isEnabled());
    }
}

// Shows the window and waits until it is exposed, so the geometry checked is the laid-out one.
// Then, for every tab in turn, it checks containment, clipping and overlap of everything visible
// on that tab.
void LayoutTest::noControlOverlapsAnotherOrLeavesItsFrame() {
    QFETCH(const pw::ParameterLayout*, layout);
    WindowBench bench;
    bench.setSlot(0, std::string(layout->model), "1");
    ParameterWindow& window = bench.open(0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (int tab = 0; tab < static_cast<int>(layout->tabs.size()); ++tab) {
        window.tabBar()->setCurrentIndex(tab);
        QList<QWidget*> seen;  // every label and value control visible on this tab
        for (const pw::LayoutRow& row : layout->rows) {
            const pw::LayoutFrame& design = layout->frames[static_cast<std::size_t>(row.frame)];
            // Frames on other tabs are skipped. A kAllTabs frame is checked on every tab, so its
            // controls are compared against each tab's own controls.
            if (design.tab != tab && design.tab != pw::kAllTabs) continue;
            QGroupBox* frame = window.frame(row.frame);
            QVERIFY(frame->isVisible());
            for (QWidget* control : {static_cast<QWidget*>(window.label(row.reg)), window.valueControl(row.reg)}) {
                QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
                // frame->rect() is in the frame's own coordinates. That matches
                // control->geometry() because the control's parent is the frame, as the first test
                // checks.
                QVERIFY2(frame->rect().contains(control->geometry()),
                         qPrintable(control->objectName() + " is cut off by its frame"));
                seen << control;
            }
            // Captions are drawn whole, at whatever size fits.
            QLabel* caption = window.label(row.reg);
            // The caption's text width in the label's own font must not exceed the label's width.
            // The frame's title must likewise fit the frame.
            QVERIFY2(QFontMetrics(caption->font()).horizontalAdvance(caption->text()) <= caption->width(),
                     qPrintable(caption->text() + " is cut off"));
            QVERIFY2(QFontMetrics(frame->font()).horizontalAdvance(frame->title()) <= frame->width(),
                     qPrintable(frame->title() + " is cut off"));
            // A kAllTabs frame is a child of the window, not of a page, so the page-containment
            // check applies only to frames on a single tab.
            if (design.tab != pw::kAllTabs) {
                QVERIFY2(frame->parentWidget()->rect().contains(frame->geometry()),
                         qPrintable(frame->title() + " is cut off by its tab page"));
            }
        }
        // Every pair of seen controls is compared once (j starts after i). Window coordinates are
        // used because the two controls usually have different parents.
        for (qsizetype i = 0; i < seen.size(); ++i) {
            for (qsizetype j = i + 1; j < seen.size(); ++j) {
                QVERIFY2(!inWindow(seen[i], &window).intersects(inWindow(seen[j], &window)),
                         qPrintable(seen[i]->objectName() + " overlaps " + seen[j]->objectName()));
            }
        }
        // Nothing of the tab pages hides under the tab row or runs into the buttons.
        for (QPushButton* button : window.findChildren<QPushButton*>(QRegularExpression("^Command_"))) {
            for (QWidget* control : seen) {
                QVERIFY(!inWindow(button, &window).intersects(inWindow(control, &window)));
            }
        }
        // Applies only when the first frame shows on all tabs. For example, a tab bar ending at y
        // = 20 over a frame starting at y = 25 passes. When that frame belongs to a single tab,
        // the second operand passes the check.
        QVERIFY(window.tabBar()->geometry().bottom() < inWindow(window.frame(0), &window).top() ||
                layout->frames[0].tab != pw::kAllTabs);
    }
}

// Opens slot 2 with station "17". The status text expected below shows slot index 2 as "No.3", one
// higher than the index.
void LayoutTest::windowOpensOnItsOptionTabWithTheCommandsThatNeedAMeterGreyed() {
    QFETCH(const pw::ParameterLayout*, layout);
    WindowBench bench;
    bench.setSlot(2, std::string(layout->model), "17");
    ParameterWindow& window = bench.open(2);
    // Vertical sizes use the vertical DPI and the window width uses the horizontal DPI, each
    // converted from the table's twips.
    const double dpi = window.logicalDpiY();

    QCOMPARE(window.objectName(), qs(layout->windowName));
    QCOMPARE(window.windowTitle(), qs(layout->caption));
    QCOMPARE(window.height(), twipsToPixels(layout->geometry->openingHeight, dpi));
    QCOMPARE(window.width(), twipsToPixels(layout->geometry->designedWidth, window.logicalDpiX()));
    QCOMPARE(window.tabBar()->count(), static_cast<int>(layout->tabs.size()));
    // The window opens on the table's openingTab. The tab text is trimmed before the prefix check
    // because tab texts are padded with spaces, as "Option   " in the last test shows.
    QCOMPARE(window.tabBar()->currentIndex(), layout->openingTab);
    QVERIFY(window.tabBar()->tabText(layout->openingTab).trimmed().startsWith("Option"));
    QCOMPARE(window.statusText(1), QString("No.3 Slot ; ID = 17"));
    // Opening the window starts a Read All on its own, so the engine is already in kReadAll before
    // any answer arrives.
    QCOMPARE(bench.state.Engine_State, engine_state::kReadAll);

    QCOMPARE(window.findChild<QPushButton*>("Command_None(0)")->text(), QString("Read All Parameters"));
    QVERIFY(window.findChild<QPushButton*>("Command_None(0)")->isEnabled());
    // Open File while the port is open; Save File and Copy to... once the meter has been read.
    QCOMPARE(window.findChild<QPushButton*>("Command_None(1)")->text(), QString("Open File"));
    QVERIFY(window.findChild<QPushButton*>("Command_None(1)")->isEnabled());
    QCOMPARE(window.findChild<QPushButton*>("Command_None(2)")->text(), QString("Save File"));
    // Save File is greyed because nothing has been read from the meter yet.
    QVERIFY(!window.findChild<QPushButton*>("Command_None(2)")->isEnabled());
    QCOMPARE(window.copyButton()->text(), QString("Copy to..."));
    QVERIFY(!window.copyButton()->isEnabled());
    // Only the Copy button's position is compared with the designed twips. Its size is taken from
    // the button itself.
    QCOMPARE(window.copyButton()->geometry(), QRect(QPoint(twipsToPixels(layout->geometry->copyButton.left, dpi),
                                                           twipsToPixels(layout->geometry->copyButton.top, dpi)),
                                                    window.copyButton()->size()));
    QCOMPARE(window.progressBar()->value(), 0);
    QVERIFY(window.findChild<QWidget*>("StatusBar1") != nullptr);
}

// Whatever the driver decodes into the window has a box to go to, and no box waits for a
// register the driver never fills.
void LayoutTest::everyRegisterOfTheMapHasABox() {
    // For every table, the registers the model's map fills, each put through shownAt, must be
    // exactly the registers the rows give boxes to.
    for (const pw::ParameterLayout* layout : pw::kLayouts) {
        const ModelMap* map = register_maps::findModelMap(layout->model);
        QVERIFY(map != nullptr);
        // Q71's live boxes carry T3's names and keep their initial texts.
        const auto live = map->liveValues.empty() ? std::span<const RegisterSpec>(register_maps::kT3LiveValues)
                                                  : map->liveValues;
        // The comparison uses sets, so order and repeats are ignored on both sides.
        std::set<int> shown;
        for (const auto table : {map->parameters, live}) {
            for (const RegisterSpec& entry : table) shown.insert(entry.shownAt());
        }
        std::set<int> boxes;
        for (const pw::LayoutRow& row : layout->rows) boxes.insert(row.reg);
        QCOMPARE(boxes, shown);
    }
}

// The bench never answers the Read All here, so every value checked is what the window shows
// before anything is read.
void LayoutTest::t3ShowsItsDesignedTextsBeforeReadAll() {
    WindowBench bench;
    bench.setSlot(0, "T3", "1");
    ParameterWindow& window = bench.open(0);
    QCOMPARE(window.text(40), std::string("0110"));  // LOCK
    // The LOCK list opens with entry 6 selected, matching the text "0110".
    QCOMPARE(window.selectedIndex(40), 6);
    QCOMPARE(window.text(0), std::string("0.0"));
    QCOMPARE(window.valueControl(0)->toolTip(), QString::fromUtf8("溫度設定點"));
    QCOMPARE(window.text(4102), std::string("0"));  // Ramp_T
    QCOMPARE(window.caption(4102), std::string("Ramp_T"));
    QVERIFY(window.valueControl(4101) == nullptr);  // the first word of a pair has no box
    QCOMPARE(window.text(8), std::string("00:00"));
}

// The compile-time checks beside every table must be able to fail.
void LayoutTest::theChecksOfATableFindOverlapAndClipping() {
    // Builds tables that are faulty on purpose at compile time, so the static_asserts prove that
    // each check can reject a bad table.
    static constexpr std::array<std::string_view, 1> tabs{"Option   "};
    static constexpr std::array<std::string_view, 2> list{"A", "B"};
    // Frame "One" runs from top 420 to 420 + 750 = 1170 and "Two" starts at 900, which gives the
    // 270-twip overlap noted below.
    static constexpr std::array<pw::LayoutFrame, 2> frames{{
        {"One", 0, {1890, 420, 1695, 750}},
        {"Two", 0, {1890, 900, 1695, 750}},  // overlaps "One" by 270 twips
    }};
    using K = pw::ControlKind;
    static constexpr std::array<pw::LayoutRow, 3> rows{{
        {1, 0, K::Text, "X", "0"},
        {2, 0, K::Text, "Y", "0"},  // a second row in a frame 750 high: cut off
        {3, 1, K::List, "Z", "A", list},
    }};
    constexpr pw::ParameterLayout bad{"M", "FM_M_Parameter", "M", &pw::kSmallWindow, tabs, 0, frames, rows,
                                      pw::EnterRule{55, 55, 43}};
    // The table is well formed yet fails both geometric checks, which shows the three checks judge
    // separately.
    static_assert(pw::checks::wellFormed(bad));
    static_assert(!pw::checks::nothingClipped(bad));
    static_assert(!pw::checks::nothingOverlaps(bad));

    // A List row given no entries is enough to fail wellFormed.
    static constexpr std::array<pw::LayoutRow, 1> listWithoutEntries{{{1, 0, K::List, "X", "0"}}};
    constexpr pw::ParameterLayout malformed{"M", "FM_M_Parameter", "M", &pw::kSmallWindow, tabs, 0, frames,
                                            listWithoutEntries, pw::EnterRule{55, 55, 43}};
    static_assert(!pw::checks::wellFormed(malformed));

    // A program frame of the large window: four steps side by side, three rows each.
    static constexpr std::array<pw::LayoutFrame, 1> program{{{"PTN 1", 0, {2310, 420, 7050, 1380}, true, 3}}};
    // Builds twelve rows for registers 40 to 51. The captions cycle SP1, RT1, ST1, so each run of
    // three consecutive rows has one of each, and every row's initial text is "60".
    static constexpr auto steps = [] {
        std::array<pw::LayoutRow, 12> all{};
        constexpr std::array<std::string_view, 3> captions{"SP1", "RT1", "ST1"};
        for (int i = 0; i < 12; ++i) all[static_cast<std::size_t>(i)] = {40 + i, 0, K::Text, captions[i % 3], "60"};
        return all;
    }();
    constexpr pw::ParameterLayout large{"M", "FM_M_Parameter", "M", &pw::kLargeWindow, tabs, 0, program, steps,
                                        pw::EnterRule{138, 139, 37}};
    static_assert(pw::checks::sound(large));
    // Index 4 is register 44 (4 / 3 = 1, 4 % 3 = 1), the second row of the second group of three.
    // Its value box is placed 2520 twips right and 630 twips down from the frame's corner.
    static_assert(pw::placeInWindow(large, 4).value == pw::TwipRect{2310 + 2520, 420 + 630, 855, 300});
    // Checked again at run time, since placeInWindow is also usable outside constant evaluation.
    // Index 11 is the last row of the fourth group, and its label sits 5460 twips right of the
    // frame's left edge.
    QVERIFY(pw::placeInWindow(large, 11).label.left == 2310 + 5460);
}

// QTEST_MAIN supplies main and the application object. The .moc include is needed because the
// QObject class is declared in this .cpp file.
QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
