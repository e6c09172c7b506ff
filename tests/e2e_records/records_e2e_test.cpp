/*
 * End-to-end tests of recording to CSV against a simulated meter process whose meters hold still
 * at their set values. Each test writes the console settings into the simulator's folder, builds
 * the Console on it and shows and loads the main window. It waits until the tiles have drawing
 * kept on the canvas, clicks each tile to switch recording on, and waits for each meter's file to
 * hold at least three data rows. It then stops the poll timer so the files stop growing. Headers
 * and rows are compared with fixed texts and with the simulator's current registers, decoded by
 * the driver's own formats. The canvas's kept draw commands are then checked for each meter's
 * decimal point.
 */
#include <QDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "console/qt/main_window.h"
#include "console/settings_file.h"
#include "console/shared_state.h"
#include "drivers/formats.h"
#include "drivers/register_maps.h"
#include "fakes/console_settings.h"
#include "fakes/fake_notifier.h"
#include "fakes/sim_process.h"
#include "panel/qt/svg_tile_canvas.h"
#include "panel/qt/tile_widget.h"

using namespace dalmora;
using namespace dalmora::testing;

namespace {

// A T3 meter at station 1 with one decimal (SV 150.0) and a ZC37 meter at station 6 with two
// (SV 20.00), both standing still at their set value so that every row reads the same.
const char* const kMeters = R"({
  "turnaround_ms": 3, "step_ms": 100,
  "meters": [
    {"station": 1, "model": "T3", "baud": 19200, "pv": 150.0, "noise": 0, "registers": {"0": 1500, "33": 1}},
    {"station": 6, "model": "ZC37", "baud": 19200, "pv": 20.0, "noise": 0, "registers": {"0": 2000, "24": 2}}
  ]
})";

// An HM15 meter at station 4 with two decimals (SV 45.00) and an RWN5D8 meter at station 5 with
// one (SV 120.0), standing still at their set values.
const char* const kLargeMeters = R"({
  "turnaround_ms": 3, "step_ms": 100,
  "meters": [
    {"station": 4, "model": "HM15", "baud": 19200, "pv": 45.0, "noise": 0, "registers": {"0": 4500, "26": 84}},
    {"station": 5, "model": "RWN5D8", "baud": 19200, "pv": 120.0, "noise": 0, "registers": {"0": 1200, "26": 83}}
  ]
})";

// These slot indexes are used by the first test for both the settings and the shared state, so the
// two must agree.
constexpr int kT3Slot = 0;
constexpr int kZC37Slot = 1;

// The one file of the folder whose name matches, or "".
std::string recordFile(const std::string& folder, const std::string& pattern) {
    // The result is empty both when nothing matches and when two or more files match. A wait on a
    // non-empty result therefore succeeds only once exactly one file matches. The pattern must
    // match the whole file name, for example "T3 1 0123456789.Csv".
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (std::regex_match(entry.path().filename().string(), std::regex(pattern))) {
            if (!found.empty()) return "";  // more than one
            found = entry.path().string();
        }
    }
    return found;
}

std::vector<std::vector<std::string>> rowsOf(const std::string& path) {
    // The file is read in binary mode so the "\r\n" line ends reach the splitter unchanged.
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    // Only lines ended by "\r\n" become rows, so a last line without that ending is not returned.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> fields;
        std::stringstream line(text.substr(start, end - start));
        for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

std::size_t dataRows(const std::string& path) {
    const auto rows = rowsOf(path);
    // The first row is the header, so an empty file and a header-only file both give 0.
    return rows.empty() ? 0 : rows.size() - 1;
}

// A live register of the simulated meter as the console's driver shows it.
std::string simulatorText(const SimProcess& sim, int station, int reg, const ModelMap& model) {
    // Asks the running simulator for one register and pulls the first "value": integer out of its
    // answer. If no value is found, the result is "?".
    const std::string answer =
        sim.command(R"({"station":)" + std::to_string(station) + R"(,"get":{"register":)" + std::to_string(reg) + "}}");
    std::smatch value;
    if (!std::regex_search(answer, value, std::regex(R"("value":(-?\d+))"))) return "?";
    // The integer is narrowed to a 16-bit word, so −1 becomes 65535. That word is decoded with the
    // format the model's live values list for the same address. An address the model does not list
    // also gives "?".
    const std::uint16_t word = static_cast<std::uint16_t>(std::stoi(value[1]));
    for (const RegisterSpec& entry : model.liveValues) {
        if (entry.address == reg) return decodeValue(entry.format, std::span(&word, 1), 0);
    }
    return "?";
}

void clickRec(MainWindow& window, int slot) {
    TileWidget* tile = window.tile(slot);
    QVERIFY(tile != nullptr);
    // The click lands at a fixed fraction of the tile's current size: on a 400 × 300 tile it hits
    // (354, 279).
    QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(tile->width() * 885 / 1000, tile->height() * 930 / 1000));
}

// Draw commands are compared whole with ==, so picture set, index and all four rectangle numbers
// must match.
bool hasCommand(const std::vector<DrawCommand>& kept, const DrawCommand& command) {
    return std::find(kept.begin(), kept.end(), command) != kept.end();
}

}  // namespace

class RecordsE2eTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void twoMetersPolledInTurnRecordTheirOwnValuesIntoTheirOwnFiles() {
        SimProcess sim(kMeters);
        writeConsoleSettings(sim.folder(), {{kT3Slot, "T3", "001", 1}, {kZC37Slot, "ZC37", "006", 2}});
        SharedState state;
        Console console(state, QString::fromStdString(sim.folder()));
        MainWindow& window = console.window();
        window.show();
        window.load();
        // Polling has to be running after load, since every later wait depends on it.
        QVERIFY(window.pollTimer().isActive());

        // Both tiles come alive before the operator switches recording on.
        QTRY_VERIFY_WITH_TIMEOUT(!window.canvas().keptDrawing(kT3Slot).empty() &&
                                     window.canvas().keptDrawing(kT3Slot).size() > 2 &&
                                     window.canvas().keptDrawing(kZC37Slot).size() > 2,
                                 10000);
        clickRec(window, kT3Slot);
        clickRec(window, kZC37Slot);
        // The click has to set the slot's recording flag in the shared state at once, before any
        // file exists.
        QVERIFY(state.slots[kT3Slot].Record_On);
        QVERIFY(state.slots[kZC37Slot].Record_On);

        const std::string folder = sim.folder();
        // Recording files appear only once rows are written, so the wait repeatedly looks up both
        // files and counts their rows, for up to 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!recordFile(folder, R"(T3 1 \d{10}\.Csv)").empty() &&
                                     !recordFile(folder, R"(ZC37 6 \d{10}\.Csv)").empty() &&
                                     dataRows(recordFile(folder, R"(T3 1 \d{10}\.Csv)")) >= 3 &&
                                     dataRows(recordFile(folder, R"(ZC37 6 \d{10}\.Csv)")) >= 3,
                                 15000);
        // Polling stops before the files are read, so no row is added while they are compared.
        window.pollTimer().stop();

        const auto t3Rows = rowsOf(recordFile(folder, R"(T3 1 \d{10}\.Csv)"));
        const auto zc37Rows = rowsOf(recordFile(folder, R"(ZC37 6 \d{10}\.Csv)"));
        const std::vector<std::string> t3Names{"Time", "PV0", "SV0", "OUT1", "WKNO", "FLAG", "POUT", "IOUT",
                                               "DOUT", "PBAND", "ARW", "RAMP_T", "ALM1_T", "ALM2_T", "AD0", "AD1"};
        const std::vector<std::string> zc37Names{"Time", "PV", "SV", "OUTL", "WKNO", "FLAG", "POUT",
                                                 "IOUT", "DOUT", "PBAND", "ALM1_T", "AD0", "AD1"};
        // The headers must match name for name and in order.
        QVERIFY(t3Rows.front() == t3Names);
        QVERIFY(zc37Rows.front() == zc37Names);

        // Values that stand still while the process does, as the simulator holds them now.
        struct Column {
            // The column's index within a row.
            std::size_t field;
            // The register whose live text that column must equal.
            int reg;
        };
        const std::vector<Column> t3Columns{{1, 4108}, {2, 4107}, {4, 4099}, {9, 4114}, {10, 4115}, {14, 4116}, {15, 4117}};
        const std::vector<Column> zc37Columns{{1, 4104}, {2, 4103}, {4, 4099}, {9, 4110}, {11, 4111}, {12, 4112}};
        // Every data row is checked, not only the first, so a row written from the wrong meter
        // would show.
        for (std::size_t i = 1; i < t3Rows.size(); ++i) {
            const auto& row = t3Rows[i];
            QCOMPARE(row.size(), t3Names.size());
            // The time column is hh:mm:ss with no date.
            QVERIFY2(std::regex_match(row[0], std::regex(R"(\d\d:\d\d:\d\d)")), row[0].c_str());
            QCOMPARE(QString::fromStdString(row[1]), QString("150.0"));  // PV0
            QCOMPARE(QString::fromStdString(row[2]), QString("150.0"));  // SV0: 1500 with one decimal
            // These columns are compared with what the simulator holds now. That works only
            // because the meters have no noise and stand still, so every row matches the same
            // text.
            for (const Column& column : t3Columns) {
                QCOMPARE(QString::fromStdString(row[column.field]),
                         QString::fromStdString(simulatorText(sim, 1, column.reg, register_maps::kT3)));
            }
        }
        for (std::size_t i = 1; i < zc37Rows.size(); ++i) {
            const auto& row = zc37Rows[i];
            QCOMPARE(row.size(), zc37Names.size());
            QCOMPARE(QString::fromStdString(row[1]), QString("20.0"));  // PV
            QCOMPARE(QString::fromStdString(row[2]), QString("20.0"));  // SV: 2000 with two decimals
            for (const Column& column : zc37Columns) {
                QCOMPARE(QString::fromStdString(row[column.field]),
                         QString::fromStdString(simulatorText(sim, 6, column.reg, register_maps::kZC37)));
            }
        }

        // The tiles show PV and SV with each meter's own decimal point: 150.0 and 20.00.
        const auto& t3Tile = window.canvas().keptDrawing(kT3Slot);
        QVERIFY(hasCommand(t3Tile, {PictureSet::GPV, 1, {98, 406, 173, 229}}));
        QVERIFY(hasCommand(t3Tile, {PictureSet::GPV, 10, {720, 406, 173, 229}}));
        QVERIFY(hasCommand(t3Tile, {PictureSet::DP, 2, {665, 609, 26, 27}}));
        const auto& zc37Tile = window.canvas().keptDrawing(kZC37Slot);
        QVERIFY(hasCommand(zc37Tile, {PictureSet::GPV, 2, {98, 406, 173, 229}}));
        QVERIFY(hasCommand(zc37Tile, {PictureSet::DP, 2, {458, 609, 26, 27}}));
        // The ZC37 tile must not carry the decimal point at the place the T3 tile has it.
        QVERIFY(!hasCommand(zc37Tile, {PictureSet::DP, 2, {665, 609, 26, 27}}));

        // Nothing else was recorded.
        int csvFiles = 0;
        // Only the exact extension ".Csv" is counted, so the check insists on just the two record
        // files.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            csvFiles += entry.path().extension() == ".Csv" ? 1 : 0;
        }
        QCOMPARE(csvFiles, 2);
        window.close();
    }

    // The two large models polled in turn, recording on: two files of 23 columns with the same
    // names, each with its own meter's values. With DALMORA_SHOTS set to a folder, the main window
    // is saved there as it records.
    void anHM15AndAnRWN5D8MeterRecordTheirOwn23Columns() {
        SimProcess sim(kLargeMeters);
        // These meters go in slots 2 and 3, which the clicks and canvas checks below use.
        writeConsoleSettings(sim.folder(), {{2, "HM15", "004", 84}, {3, "RWN5D8", "005", 83}});
        SharedState state;
        Console console(state, QString::fromStdString(sim.folder()));
        MainWindow& window = console.window();
        window.show();
        window.load();
        QTRY_VERIFY_WITH_TIMEOUT(window.canvas().keptDrawing(2).size() > 2 && window.canvas().keptDrawing(3).size() > 2,
                                 10000);
        clickRec(window, 2);
        clickRec(window, 3);
        const std::string folder = sim.folder();
        const std::string hm15Pattern = R"(HM15 4 \d{10}\.Csv)";
        const std::string rwnPattern = R"(RWN5D8 5 \d{10}\.Csv)";
        QTRY_VERIFY_WITH_TIMEOUT(!recordFile(folder, hm15Pattern).empty() && !recordFile(folder, rwnPattern).empty() &&
                                     dataRows(recordFile(folder, hm15Pattern)) >= 3 &&
                                     dataRows(recordFile(folder, rwnPattern)) >= 3,
                                 15000);
        // The screenshot is taken only when the variable names a folder. The folder and its
        // parents are created, and a failed save fails the test.
        if (const QString shots = qEnvironmentVariable("DALMORA_SHOTS"); !shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(window.grab().save(shots + "/main-window-hm15-rwn5d8.png"));
        }
        window.pollTimer().stop();

        const std::vector<std::string> names{"Time", "ROOMT", "PV",    "SV",    "OUT1", "OUT2", "ETO",  "ET1",
                                             "ET2",  "PBAND", "ARW",   "POUT",  "IOUT", "DOUT", "CPOUT", "FLAG",
                                             "AFLAG", "AD0",  "AD1",   "PL",    "PH",   "TOF",  "TON"};
        // Each meter's file pattern, station and the PV and SV texts its rows must show.
        struct Meter {
            std::string pattern;
            int station;
            const char* pv;
            const char* sv;
        };
        for (const Meter& meter : {Meter{hm15Pattern, 4, "45.00", "45.00"}, Meter{rwnPattern, 5, "120.0", "120.0"}}) {
            const auto rows = rowsOf(recordFile(folder, meter.pattern));
            // Both large models must write the same 23-column header.
            QVERIFY(rows.front() == names);
            for (std::size_t i = 1; i < rows.size(); ++i) {
                const auto& row = rows[i];
                QCOMPARE(row.size(), names.size());
                QCOMPARE(QString::fromStdString(row[2]), QString(meter.pv));
                QCOMPARE(QString::fromStdString(row[3]), QString(meter.sv));
                // Values that stand still while the process does, as the simulator holds them now.
                for (const auto& [field, reg] : std::vector<std::pair<std::size_t, int>>{
                         {1, 4106}, {9, 4113}, {10, 4114}, {17, 4119}, {18, 4120}}) {
                    QCOMPARE(QString::fromStdString(row[field]),
                             QString::fromStdString(simulatorText(sim, meter.station, reg, register_maps::kHM15)));
                }
                // The TOF column is expected to read all zeros in every row.
                QCOMPARE(QString::fromStdString(row[21]), QString("00:00:00:0"));  // TOF
            }
        }
        // The tiles show each meter's own decimal point: the SV dot at 458 (two decimals) on the
        // HM15 tile, at 665 (one) on the RWN5D8 tile.
        QVERIFY(hasCommand(window.canvas().keptDrawing(2), {PictureSet::DP, 2, {458, 609, 26, 27}}));
        // These checks are on the RWN5D8 tile in slot 3; the check before them was on the HM15
        // tile in slot 2.
        QVERIFY(hasCommand(window.canvas().keptDrawing(3), {PictureSet::DP, 2, {665, 609, 26, 27}}));
        QVERIFY(hasCommand(window.canvas().keptDrawing(3), {PictureSet::GPV, 1, {98, 406, 173, 229}}));
        window.close();
    }
};

QTEST_MAIN(RecordsE2eTest)
#include "records_e2e_test.moc"
