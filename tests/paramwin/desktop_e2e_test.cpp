// The parameter window on a real X screen of the test's own (Xvfb), worked with xdotool as the
// operator works it with mouse and keyboard, against the meter simulator: every click and key
// goes through the X server to whatever window and widget would get it from a person's hands.
// Without Xvfb or xdotool the tests are skipped, saying so.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "console_bench.h"
#include "fakes/frames.h"
#include "fakes/x_desktop.h"

using namespace dalmora;
using dalmora::testing::request;

namespace {

// A T3 at station 1 with one decimal: SV 150.0.
constexpr const char* kT3Meter = R"({"turnaround_ms": 3, "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 25.0, "noise": 0, "registers": {"0": 1500, "33": 1}}]})";

constexpr int kDeadlineMs = 10000;
const QString kReadAllOk = "Read All Parameters ,CRC Ok !";

// The arrow of a list, where a click opens it.
QRect arrowOf(const QComboBox* list) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    option.subControls = QStyle::SC_All;
    return list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, list);
}

// Where in the simulator's log `bytes` were first heard; -1 when they were not.
long long heardAt(const std::vector<testing::SimLogLine>& log, const Bytes& bytes, std::size_t from = 0) {
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].kind == "RX" && log[i].bytes == bytes) return static_cast<long long>(i);
    }
    return -1;
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

public:
    explicit DesktopTest(const testing::XDesktop& desktop) : desktop_(desktop) {}

private Q_SLOTS:
    void init() {
        if (!desktop_.up()) QSKIP(desktop_.whyNot().c_str());
    }

    // A list entry picked with the mouse goes out only on Enter; a written decimal point is read
    // with everything else, so that the set value shows its new scaling; a text box edited and
    // Enter writes and reads back; a list text that is none of its entries is refused.
    void listsAndTextBoxesWriteOnEnterFromTheKeyboard() {
        testing::ConsoleBench bench(kT3Meter, {{0, "T3", "001"}});
        QVERIFY(QTest::qWaitForWindowExposed(&bench.window()));
        QWidget* tile = bench.window().tile(0);
        QVERIFY(desktop_.doubleClick(tile, tile->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(bench.parameterWindow() != nullptr, kDeadlineMs);
        ParameterWindow* window = bench.parameterWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), kReadAllOk, kDeadlineMs);
        QCOMPARE(window->text(0), std::string("150.0"));

        auto* dp = qobject_cast<QComboBox*>(window->valueControl(33));
        QVERIFY(desktop_.click(dp, arrowOf(dp).center()));
        QAbstractItemView* entries = dp->view();
        QTRY_VERIFY_WITH_TIMEOUT(entries->isVisible(), kDeadlineMs);
        const QRect hundredths = entries->visualRect(entries->model()->index(2, 0));
        QVERIFY(desktop_.click(entries->viewport(), hundredths.center()));
        QTRY_VERIFY_WITH_TIMEOUT(!entries->isVisible(), kDeadlineMs);
        QCOMPARE(dp->currentText(), QString("00.00"));
        QTest::qWait(500);
        QVERIFY2(bench.heardOfFunction(6).empty(), "a list entry chosen with the mouse was written before Enter");

        QVERIFY(desktop_.key("Return"));
        QTRY_VERIFY_WITH_TIMEOUT(window->text(0) == "15.00", kDeadlineMs);
        const auto log = bench.sim().log();
        const long long write = heardAt(log, request(1, 6, 33, 2));
        QVERIFY2(write >= 0, "no write of register 33");
        QVERIFY2(heardAt(log, request(1, 3, 0, 68), static_cast<std::size_t>(write)) > write, "no Read All after it");
        QCOMPARE(window->statusText(2), kReadAllOk);

        auto* sv = qobject_cast<QLineEdit*>(window->valueControl(0));
        QVERIFY(desktop_.click(sv, sv->rect().center()));
        QVERIFY(desktop_.key("ctrl+a"));
        QVERIFY(desktop_.type("12.34"));
        QVERIFY(desktop_.key("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Read SV ,CRC Ok !"), kDeadlineMs);
        QVERIFY(bench.heard(request(1, 6, 0, 1234)));
        QCOMPARE(window->text(0), std::string("12.34"));

        auto* run = qobject_cast<QComboBox*>(window->valueControl(3));
        QVERIFY(desktop_.click(run, QPoint(run->width() / 4, run->height() / 2)));
        QVERIFY(desktop_.key("ctrl+a"));
        QVERIFY(desktop_.type("RUNNING"));
        QVERIFY(desktop_.key("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(window->statusText(2), QString("Write RUN ,Value not valid for this parameter !"),
                                  kDeadlineMs);
        QTest::qWait(300);
        const std::vector<Bytes> writes = bench.heardOfFunction(6);
        QVERIFY(std::none_of(writes.begin(), writes.end(), [](const Bytes& w) { return w[2] == 0 && w[3] == 3; }));
    }

private:
    const testing::XDesktop& desktop_;
};

// The screen comes up before the application, which then runs on it.
int main(int argc, char** argv) {
    const testing::XDesktop desktop;
    if (desktop.up()) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        qputenv("DISPLAY", QByteArray::fromStdString(desktop.display()));
    }
    QApplication application(argc, argv);
    DesktopTest test(desktop);
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_e2e_test.moc"
