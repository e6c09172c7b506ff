// The parameter-set commands of a parameter window driven as the operator drives them, through
// the real engine and the table drivers, with a recording port in place of the line: when they
// can be given, the file Save File writes and the question before an old one is replaced, a full
// disk, the files Open File refuses, and a set written in the order its decimal point needs,
// stopped by the first write that fails.

#include <QCheckBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "fakes/file_checks.h"
#include "fakes/scratch_disk.h"
#include "fakes/temp_folder.h"
#include "paramsets/parameter_set.h"
#include "paramwin/set_compare_window.h"
#include "window_bench.h"

using namespace dalmora;
using dalmora::testing::answerFileDialog;
using dalmora::testing::click;
using dalmora::testing::exceptionAnswer;
using dalmora::testing::request;
using dalmora::testing::WindowBench;
namespace es = engine_state;

namespace {

constexpr std::uint8_t kStation = 5;
constexpr int kSlot = 2;

// A T3 at one decimal: SV 150.0, RUN "ON", OUTL 50.0, A1DT 10, ID 5 at 9600 baud.
const std::map<int, std::uint16_t> kMeterA{{0, 1500}, {33, 1}, {3, 1}, {2, 500}, {8, 10}, {42, 5}, {43, 2}};
// The same meter after five changes: a list, a scaled value, the decimal point, an integer, tenths.
const std::map<int, std::uint16_t> kMeterB{{0, 1600}, {33, 2}, {3, 0}, {2, 600}, {8, 20}, {42, 5}, {43, 2}};

std::vector<std::uint16_t> t3Words(const std::map<int, std::uint16_t>& words) {
    std::vector<std::uint16_t> all(68, 0);
    for (const auto& [reg, word] : words) all[static_cast<std::size_t>(reg)] = word;
    return all;
}

QPushButton* command(ParameterWindow& window, int index) {
    return window.findChild<QPushButton*>(QString("Command_None(%1)").arg(index));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int> differing(const SetCompareWindow& compare) {
    std::vector<int> regs;
    QTableWidget* table = compare.table();
    for (int r = 0; r < table->rowCount(); ++r) {
        if (!table->item(r, SetCompareWindow::kDiffers)->text().isEmpty()) {
            regs.push_back(table->item(r, SetCompareWindow::kRegister)->text().toInt());
        }
    }
    return regs;
}

// The writes the port carried, as "register=value".
std::vector<std::string> writesSent(const testing::FakeSerialPort& port) {
    std::vector<std::string> writes;
    for (const Bytes& sent : port.written) {
        if (sent.size() == 8 && sent[1] == 6) {
            writes.push_back(std::to_string(sent[2] * 256 + sent[3]) + "=" + std::to_string(sent[4] * 256 + sent[5]));
        }
    }
    return writes;
}

}  // namespace

class ParameterSetsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void fileCommandsFollowTheMeterThePortAndTheLine();
    void saveFileKeepsTheMeterAsReadAndAsksBeforeReplacingAFile();
    void aSaveOnAFullDiskLeavesTheOldFileAsItWas();
    void aFileThatIsNoSetOfThisModelIsRefusedAndNothingIsSent();
    void theDecimalPointGoesFirstAndTheFirstFailingWriteStopsTheRun();

private:
    ParameterWindow& openAndRead(const std::map<int, std::uint16_t>& words);
    void save(const QString& path);
    // Ticks of the engine with the window's events between them, as the main window's timer runs.
    void run(int ticks);

    std::unique_ptr<WindowBench> bench_;
    std::unique_ptr<testing::TempFolder> folder_;
};

void ParameterSetsTest::init() {
    bench_ = std::make_unique<WindowBench>();
    bench_->setSlot(kSlot, "T3", "5");
    folder_ = std::make_unique<testing::TempFolder>();
}

void ParameterSetsTest::cleanup() {
    bench_.reset();
    folder_.reset();
}

ParameterWindow& ParameterSetsTest::openAndRead(const std::map<int, std::uint16_t>& words) {
    ParameterWindow& window = bench_->open(kSlot);
    window.show();
    bench_->answerReadAll(kStation, t3Words(words));
    return window;
}

void ParameterSetsTest::save(const QString& path) {
    click(command(*bench_->window, 2));
    QVERIFY(answerFileDialog(bench_->window, path));
}

void ParameterSetsTest::run(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        bench_->tick();
        QCoreApplication::processEvents();
        QVERIFY(bench_->state.Engine_State != es::kWriteFromFile);
    }
}

void ParameterSetsTest::fileCommandsFollowTheMeterThePortAndTheLine() {
    ParameterWindow& window = bench_->open(kSlot);
    QPushButton* open = command(window, 1);
    QPushButton* save = command(window, 2);
    QPushButton* copy = window.copyButton();
    QVERIFY(open->isEnabled());   // the port is open
    QVERIFY(!save->isEnabled());  // nothing read yet
    QVERIFY(!copy->isEnabled());
    bench_->answerReadAll(kStation, t3Words(kMeterA));
    QVERIFY(save->isEnabled());
    QVERIFY(!copy->isEnabled());  // no other T3 on the line
    bench_->setSlot(9, "T3", "8");
    QTRY_VERIFY(copy->isEnabled());

    // A Read All or a write under way: what the window shows is about to change.
    click(command(window, 0));
    QTRY_VERIFY(!save->isEnabled());
    QVERIFY(!copy->isEnabled());
    bench_->answerReadAll(kStation, t3Words(kMeterA));
    QTRY_VERIFY(save->isEnabled());
    click(command(window, 0));
    bench_->answerReadAll(kStation, {});  // an answer without registers: nothing read
    QTRY_VERIFY(!save->isEnabled());

    bench_->port.setOpen(false);
    QTRY_VERIFY(!open->isEnabled());
    bench_->port.setOpen(true);
    QTRY_VERIFY(open->isEnabled());
}

void ParameterSetsTest::saveFileKeepsTheMeterAsReadAndAsksBeforeReplacingAFile() {
    ParameterWindow& window = openAndRead(kMeterA);
    // An edit not yet entered is no part of the meter.
    QVERIFY(testing::typeInto(window.valueControl(0), "999"));
    const QString path = QString::fromStdString(folder_->file("furnace"));
    save(path);
    const std::string saved = fileBytes(path.toStdString() + ".par");  // the dialog adds the extension
    const paramsets::ReadSet read = paramsets::readSet(saved);
    QVERIFY2(read.set, read.whyNot.c_str());
    QCOMPARE(read.set->model, std::string("T3"));
    QCOMPARE(read.set->station, std::string("5"));
    QCOMPARE(*read.set->row(0), (paramsets::SetRow{0, "SV", "", "Control Settings", "150.0", {1500}, true}));
    QCOMPARE(*read.set->row(3), (paramsets::SetRow{3, "RUN", "", "Control Settings", "ON", {1}, true}));
    QCOMPARE(read.set->row(42)->writable, false);  // the station address
    QCOMPARE(window.statusText(2), QString("Save File ,") + path + ".par");

    // Saved again over it: asked first; No leaves the file, Yes replaces it.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        bench_->window->readAllParameters();
        bench_->answerReadAll(kStation, t3Words(kMeterB));
        save(path + ".par");
        QMessageBox* question = nullptr;
        QTRY_VERIFY((question = window.findChild<QMessageBox*>("Question_OverWrite")) != nullptr && question->isVisible());
        QCOMPARE(question->windowTitle(), QString("Warning!"));
        QCOMPARE(question->text(), " Exit ,Over Write ?" + path + ".par");
        click(question->button(answer));
        QCoreApplication::processEvents();
        const paramsets::ReadSet now = paramsets::readSet(fileBytes(path.toStdString() + ".par"));
        QVERIFY(now.set);
        QCOMPARE(now.set->row(0)->text, std::string(answer == QMessageBox::Yes ? "16.00" : "150.0"));
        QTRY_VERIFY(window.findChild<QMessageBox*>("Question_OverWrite") == nullptr);
    }
}

void ParameterSetsTest::aSaveOnAFullDiskLeavesTheOldFileAsItWas() {
    testing::ScratchDisk disk(64 * 1024);
    if (!disk.mounted()) QSKIP(disk.whyNot().c_str());
    openAndRead(kMeterA);
    const std::string path = disk.file("furnace.par");
    save(QString::fromStdString(path));
    const std::string before = fileBytes(path);
    QVERIFY(paramsets::readSet(before).set);

    disk.fill();
    bench_->window->readAllParameters();
    bench_->answerReadAll(kStation, t3Words(kMeterB));
    save(QString::fromStdString(path));
    QMessageBox* question = nullptr;
    QTRY_VERIFY((question = bench_->window->findChild<QMessageBox*>("Question_OverWrite")) != nullptr);
    click(question->button(QMessageBox::Yes));
    QTRY_COMPARE(bench_->notifier.messages.size(), std::size_t{1});
    QVERIFY2(bench_->notifier.messages[0].starts_with("Save File|The parameters were not saved: "),
             bench_->notifier.messages[0].c_str());
    QVERIFY(bench_->notifier.messages[0].ends_with(path + " is as it was before."));
    QCOMPARE(fileBytes(path), before);
    // Nothing half written is left beside it.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) names.insert(entry.path().filename());
    names.erase("filler");
    QCOMPARE(names, (std::set<std::string>{"furnace.par"}));
}

void ParameterSetsTest::aFileThatIsNoSetOfThisModelIsRefusedAndNothingIsSent() {
    const std::string picture = folder_->file("picture.par");
    std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1A\n";
    // A file that opens but cannot be read from its start, whoever asks: the test's own memory.
    const std::string unreadable = folder_->file("memory.par");
    std::filesystem::create_symlink("/proc/self/mem", unreadable);
    const std::string hm15 = folder_->file("room.par");
    std::ofstream(hm15, std::ios::binary) << paramsets::setText({"HM15", "4", "Room", "", "", {}});
    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {unreadable, "Open File|The file cannot be read: "},
        {picture, "Open File|The file is not a parameter set: not UTF-8 text\r\n" + picture},
        {hm15, "Open File|The file holds the parameters of a HM15 meter, not of a T3.\r\n" + hm15},
    };
    ParameterWindow& window = openAndRead(kMeterA);
    for (const auto& c : cases) {
        bench_->port.written.clear();
        bench_->notifier.messages.clear();
        click(command(window, 1));
        QVERIFY(answerFileDialog(&window, QString::fromStdString(c.path)));
        QTRY_COMPARE(bench_->notifier.messages.size(), std::size_t{1});
        QVERIFY2(bench_->notifier.messages[0].starts_with(c.message), bench_->notifier.messages[0].c_str());
        QVERIFY(bench_->state.Engine_State != es::kReadAll && bench_->state.Engine_State != es::kWrite);
        QVERIFY(window.comparison() == nullptr);
        run(4);
        for (const Bytes& sent : bench_->port.written) QCOMPARE(sent[1], std::uint8_t{4});  // polls only
    }
}

// The set of meter A opened when the meter holds B: five registers differ. The decimal point is
// written first and read with everything else; SV then goes at the new one, is refused by the
// meter, and nothing follows it. No step of the file command stores the engine's state 15,
// which would write whatever value was committed last.
void ParameterSetsTest::theDecimalPointGoesFirstAndTheFirstFailingWriteStopsTheRun() {
    ParameterWindow& window = openAndRead(kMeterA);
    const QString path = QString::fromStdString(folder_->file("a.par"));
    save(path);
    bench_->state.Write_Value = 4321;  // left from some earlier write

    bench_->window->readAllParameters();
    bench_->answerReadAll(kStation, t3Words(kMeterB));
    click(command(window, 1));
    QVERIFY(answerFileDialog(&window, path));
    QTRY_VERIFY(window.comparison() != nullptr);
    QCOMPARE(bench_->state.Engine_State, es::kReadAll);  // the meter read first, nothing written
    bench_->answerReadAll(kStation, t3Words(kMeterB));
    SetCompareWindow& compare = *window.comparison();
    QCOMPARE(differing(compare), (std::vector<int>{0, 2, 3, 8, 33}));
    QCOMPARE(compare.ticked(), (std::vector<int>{0, 2, 3, 8, 33}));
    QCOMPARE(compare.count(), QString("5 registers differ, 5 ticked"));
    QVERIFY(compare.heading().contains("From file " + path + ": T3, station 5"));
    QVERIFY(!compare.heading().contains("copies"));

    bench_->port.written.clear();
    click(compare.writeButton());
    QVERIFY(!compare.writeButton()->isEnabled());
    QVERIFY(compare.cancelButton()->isEnabled());
    QVERIFY(!command(window, 1)->isEnabled());  // no other file while this one is written
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    run(2);
    QCOMPARE(writesSent(bench_->port), std::vector<std::string>{"33=1"});
    bench_->port.queue(request(kStation, 6, 33, 1));
    run(1);
    // Read with everything else, the decimal point now the file's.
    std::map<int, std::uint16_t> dpWritten = kMeterB;
    dpWritten[33] = 1;
    bench_->answerReadAll(kStation, t3Words(dpWritten));
    QCoreApplication::processEvents();
    QCOMPARE(compare.progressBar()->value(), 1);
    QCOMPARE(bench_->state.Engine_State, es::kWrite);
    run(2);
    QCOMPARE(writesSent(bench_->port), (std::vector<std::string>{"33=1", "0=1500"}));  // "150.0" at one decimal
    bench_->port.queue(exceptionAnswer(kStation, 6, 2));
    run(1);
    bench_->answerReadAll(kStation, t3Words(dpWritten));  // the engine's Read All after a refusal
    QCoreApplication::processEvents();
    QCOMPARE(compare.status(), QString("Stopped at SV: write Address Error !, Read All Parameters ,CRC Ok !; 1 of 5 "
                                       "written; the rest not sent."));
    QVERIFY(compare.writeButton()->isEnabled());
    // The run's own Read All refreshes the table: four still differ.
    QCOMPARE(bench_->state.Engine_State, es::kReadAll);
    bench_->answerReadAll(kStation, t3Words(dpWritten));
    QCOMPARE(differing(compare), (std::vector<int>{0, 2, 3, 8}));
    run(6);
    QCOMPARE(writesSent(bench_->port), (std::vector<std::string>{"33=1", "0=1500"}));
    QVERIFY(std::find(bench_->port.written.begin(), bench_->port.written.end(), request(kStation, 6, 0, 4321)) ==
            bench_->port.written.end());
}

QTEST_MAIN(ParameterSetsTest)
#include "parameter_sets_test.moc"
