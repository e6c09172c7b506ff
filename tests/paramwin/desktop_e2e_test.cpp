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

#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>

#include "console_bench.h"
#include "fakes/frames.h"
#include "fakes/operator_keys.h"
#include "fakes/x_desktop.h"
#include "paramwin/set_compare_window.h"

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

int heldAt(testing::ConsoleBench& bench, int reg) {
    const std::string answer = bench.sim().command(R"({"station":1,"get":{"register":)" + std::to_string(reg) + "}}");
    return std::stoi(answer.substr(answer.find("\"value\":") + 8));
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
        ParameterWindow* window = openedByDoubleClick(bench);
        QVERIFY(window != nullptr);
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

    // Save File, a change at the meter, Open File and Write, all with the mouse and the keyboard:
    // the file dialogs answered by typing a path and Enter, the buttons clicked.
    void aSetIsSavedOpenedAndWritten() {
        testing::ConsoleBench bench(kT3Meter, {{0, "T3", "001"}});
        ParameterWindow* window = openedByDoubleClick(bench);
        QVERIFY(window != nullptr);
        const std::string path = bench.folder() + "/furnace.par";
        const int a1dt = heldAt(bench, 8);

        auto* save = window->findChild<QPushButton*>("Command_None(2)");
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(answerDialog(save, path));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(QString::fromStdString(path)), kDeadlineMs);

        bench.sim().command(R"({"station":1,"set":{"register":0,"value":1600}})");
        bench.sim().command(R"({"station":1,"set":{"register":8,"value":)" + std::to_string(a1dt + 5) + "}}");
        QVERIFY(answerDialog(window->findChild<QPushButton*>("Command_None(1)"), path));
        QTRY_VERIFY_WITH_TIMEOUT(window->comparison() != nullptr && window->comparison()->ticked() == (std::vector<int>{0, 8}),
                                 kDeadlineMs);
        SetCompareWindow* compare = window->comparison();
        QVERIFY(QTest::qWaitForWindowExposed(compare));
        QVERIFY(desktop_.click(compare->writeButton(), compare->writeButton()->rect().center()));
        QTRY_COMPARE_WITH_TIMEOUT(compare->status(), QString("2 of 2 written."), kDeadlineMs);
        QCOMPARE(heldAt(bench, 0), 1500);
        QCOMPARE(heldAt(bench, 8), a1dt);
    }

private:
    // The window of the first tile, opened by a double click on it, once its Read All is good.
    ParameterWindow* openedByDoubleClick(testing::ConsoleBench& bench) {
        if (!QTest::qWaitForWindowExposed(&bench.window())) return nullptr;
        QWidget* tile = bench.window().tile(0);
        if (!desktop_.doubleClick(tile, tile->rect().center())) return nullptr;
        if (!QTest::qWaitFor([&] { return bench.parameterWindow() != nullptr; }, kDeadlineMs)) return nullptr;
        ParameterWindow* window = bench.parameterWindow();
        const bool read = QTest::qWaitForWindowExposed(window) &&
                          QTest::qWaitFor([window] { return window->statusText(2) == kReadAllOk; }, kDeadlineMs);
        return read ? window : nullptr;
    }

    // `button` clicked, and the file dialog it opens answered: the path typed, then Enter.
    bool answerDialog(QPushButton* button, const std::string& path) {
        if (!desktop_.click(button, button->rect().center())) return false;
        QFileDialog* dialog = testing::shownFileDialog(button->window());
        if (dialog == nullptr || !QTest::qWaitForWindowExposed(dialog)) return false;
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        return name != nullptr && desktop_.click(name, name->rect().center()) && desktop_.key("ctrl+a") &&
               desktop_.type(path) && desktop_.key("Return");
    }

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
