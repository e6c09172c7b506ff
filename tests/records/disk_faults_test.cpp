// Record files on a disk that goes wrong under them: full, read-only, a folder that refuses new
// files. Each test has a small disk of its own (a tmpfs it mounts) and is skipped, saying why,
// where the machine allows no mounts. The writer never stops the poll: it reports each failure
// the model's way and goes on, and no file ever holds part of a row.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/shared_state.h"
#include "drivers/record_file_system_os.h"
#include "drivers/record_files.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_record_fs.h"
#include "fakes/scratch_disk.h"
#include "records/records_world.h"

namespace dalmora::testing {
namespace {

constexpr std::size_t kDiskBytes = 64 * 1024;

// The writer with its folder on `folder`, the clock one second on at every row.
struct DiskWriter {
    explicit DiskWriter(const std::filesystem::path& folder)
        : writer(state, files, clock, notifier, indicator, folder.string()) {}

    void meter(int slot, const std::string& model, const std::string& station) {
        Slot& place = state.slots[static_cast<std::size_t>(slot)];
        place.Slot_Model = model;
        place.Slot_Station = station;
        place.Record_On = true;
    }
    void row(int slot, const RecordModel& model) {
        clock.time.second = (clock.time.second + 1) % 60;
        if (clock.time.second == 0) ++clock.time.minute;
        writer.Append_Record_Row(slot, model, values);
    }
    [[nodiscard]] bool recording(int slot) const { return state.slots[static_cast<std::size_t>(slot)].Record_On; }
    [[nodiscard]] std::string path(int slot) const { return writer.recordFilePath(slot); }

    SharedState state;
    OsRecordFileSystem files;
    FakeLocalClock clock{{2026, 12, 11, 12, 30, 0}};
    FakeNotifier notifier;
    FakeRecordIndicator indicator;
    RecordWriter writer;
    LiveValueTable values = namedLiveValues();
};

// Every line of the file whole and CR LF ended, the heading first, every row with the model's
// fields and a later time than the row before; the number of rows.
std::size_t checkWholeRows(const std::string& path, const RecordModel& model) {
    bool wellEnded = false;
    const std::vector<std::string> lines = crlfLines(readText(path), &wellEnded);
    EXPECT_TRUE(wellEnded) << path;
    if (lines.empty()) return 0;
    EXPECT_EQ(lines[0], columnNameLine(model.Record_Columns));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(fields(lines[i]).size(), model.Record_Columns.fieldCount()) << "line " << i << ": " << lines[i];
        if (i > 1) {
            EXPECT_LT(lines[i - 1].substr(0, 8), lines[i].substr(0, 8)) << "line " << i;
        }
    }
    return lines.size() - 1;
}

enum class Fault { DiskFull, ReadOnlyDisk };

struct ModelRow {
    const char* name;
    const char* model;
    const RecordModel* record;
    const char* boxTitle;  // the model's box for a failure, empty: it says nothing
    int beepsPerFailure;
};

struct FaultRow {
    const char* name;
    Fault fault;
    int errorNumber;
    ModelRow model;
};
void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }

class DiskFault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(DiskFault, failedRowsLeaveNothingAreReportedAndRecordingGoesOnWhenTheDiskRecovers) {
    const FaultRow& row = GetParam();
    const RecordModel& model = *row.model.record;
    ScratchDisk disk(kDiskBytes);
    if (!disk.mounted()) GTEST_SKIP() << "needs a small disk of its own: " << disk.whyNot();
    DiskWriter w(disk.path());
    w.meter(0, row.model.model, "7");
    w.row(0, model);
    w.row(0, model);
    const std::string path = w.path(0);
    ASSERT_EQ(checkWholeRows(path, model), 2U);

    if (row.fault == Fault::DiskFull) {
        disk.fill();
    } else {
        ASSERT_TRUE(disk.setReadOnly(true));
    }
    // A full disk still takes rows into the room left in the file's last block: the fault
    // bites at the row that needs more, which on a full disk lands in part before it fails.
    std::size_t written = 2;
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i) {
        const auto before = std::filesystem::file_size(path);
        w.row(0, model);
        if (w.writer.Record_Row_Count(0) > static_cast<std::int32_t>(written)) {
            ++written;
        } else {
            failed = true;
            EXPECT_EQ(std::filesystem::file_size(path), before) << "the failed row took back whatever landed";
        }
    }
    ASSERT_TRUE(failed) << "the fault never bit";
    for (int i = 0; i < 2; ++i) w.row(0, model);
    const int failures = 3;

    EXPECT_TRUE(w.recording(0)) << "only a file held elsewhere stops recording";
    EXPECT_TRUE(w.indicator.calls.empty());
    EXPECT_EQ(w.notifier.beeps, failures * row.model.beepsPerFailure);
    if (std::string(row.model.boxTitle).empty()) {
        EXPECT_TRUE(w.notifier.messages.empty());
    } else {
        ASSERT_EQ(w.notifier.messages.size(), static_cast<std::size_t>(failures));
        EXPECT_EQ(w.notifier.messages[0].title, row.model.boxTitle);
        EXPECT_NE(w.notifier.messages[0].text.find(": " + std::to_string(row.errorNumber) + "\r\n"), std::string::npos)
            << w.notifier.messages[0].text;
    }
    EXPECT_EQ(checkWholeRows(path, model), written);

    if (row.fault == Fault::DiskFull) {
        disk.release();
    } else {
        ASSERT_TRUE(disk.setReadOnly(false));
    }
    w.row(0, model);
    w.row(0, model);
    EXPECT_EQ(checkWholeRows(path, model), written + 2) << "the same file goes on";
    EXPECT_EQ(w.writer.Record_Row_Count(0), static_cast<std::int32_t>(written + 2));
}

constexpr ModelRow kT3{"T3", "T3", &kT3Record, "注意!發生錯誤", 0};
constexpr ModelRow kN5{"N5", "N5,N6,N8", &kN5Record, "Attention! Wrong", 2};
constexpr ModelRow kZC37{"ZC37", "ZC37", &kZC37Record, "注意!發生錯誤", 0};
constexpr ModelRow kHM15{"HM15", "HM15", &kHM15Record, "", 0};
constexpr ModelRow kRWN5D8{"RWN5D8", "RWN5D8", &kRWN5D8Record, "", 0};

INSTANTIATE_TEST_SUITE_P(
    Records, DiskFault,
    ::testing::Values(FaultRow{"fullT3", Fault::DiskFull, 61, kT3}, FaultRow{"fullN5", Fault::DiskFull, 61, kN5},
                      FaultRow{"fullZC37", Fault::DiskFull, 61, kZC37}, FaultRow{"fullHM15", Fault::DiskFull, 61, kHM15},
                      FaultRow{"fullRWN5D8", Fault::DiskFull, 61, kRWN5D8},
                      FaultRow{"readOnlyT3", Fault::ReadOnlyDisk, 75, kT3},
                      FaultRow{"readOnlyN5", Fault::ReadOnlyDisk, 75, kN5},
                      FaultRow{"readOnlyZC37", Fault::ReadOnlyDisk, 75, kZC37},
                      FaultRow{"readOnlyHM15", Fault::ReadOnlyDisk, 75, kHM15},
                      FaultRow{"readOnlyRWN5D8", Fault::ReadOnlyDisk, 75, kRWN5D8}),
    [](const auto& info) { return std::string(info.param.name); });

// The first row of a recording, on a disk with no room left: no file is left behind without its
// heading, and the next row once there is room starts the file properly.
TEST(DiskFaults, fileBegunOnAFullDiskIsNotLeftBehindEmpty) {
    ScratchDisk disk(kDiskBytes);
    if (!disk.mounted()) GTEST_SKIP() << "needs a small disk of its own: " << disk.whyNot();
    disk.fill();
    DiskWriter w(disk.path());
    w.meter(0, "T3", "7");
    w.row(0, kT3Record);
    for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
        EXPECT_TRUE(ScratchDisk::isFiller(entry.path().filename().string())) << entry.path();
    }
    EXPECT_EQ(w.notifier.messages.size(), 1U);

    disk.release();
    w.row(0, kT3Record);
    EXPECT_EQ(checkWholeRows(w.path(0), kT3Record), 1U);
}

// Two meters recording into one folder when the disk fills: neither file gets part of a row,
// and both go on when there is room again.
TEST(DiskFaults, twoSlotsOnAFullDiskKeepWholeRowsInBothFiles) {
    ScratchDisk disk(kDiskBytes);
    if (!disk.mounted()) GTEST_SKIP() << "needs a small disk of its own: " << disk.whyNot();
    DiskWriter w(disk.path());
    w.meter(0, "HM15", "7");
    w.meter(1, "ZC37", "9");
    disk.fill();
    for (int i = 0; i < 120; ++i) {
        w.row(0, kHM15Record);
        w.row(1, kZC37Record);
    }
    const std::size_t rows0 = checkWholeRows(w.path(0), kHM15Record);
    const std::size_t rows1 = checkWholeRows(w.path(1), kZC37Record);
    EXPECT_LT(rows0 + rows1, 240U) << "the disk did fill";
    disk.release();
    w.row(0, kHM15Record);
    w.row(1, kZC37Record);
    EXPECT_EQ(checkWholeRows(w.path(0), kHM15Record), rows0 + 1);
    EXPECT_EQ(checkWholeRows(w.path(1), kZC37Record), rows1 + 1);
}

// A folder the user may no longer write: the file being recorded still takes rows (it is the
// file's own permission that counts), but a new file is refused, and that is told like a file
// held by another program: recording of that slot stops once, with its message.
TEST(DiskFaults, readOnlyFolderRefusesANewFileAsHeldButTheCurrentFileGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through the folder's permission bits";
    RecordFolder folder;
    DiskWriter w(folder.path());
    w.meter(0, "T3", "7");
    w.row(0, kT3Record);
    ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
    w.meter(1, "ZC37", "9");
    w.row(0, kT3Record);
    w.row(1, kZC37Record);
    w.row(1, kZC37Record);
    ::chmod(folder.path().c_str(), 0755);

    EXPECT_EQ(checkWholeRows(w.path(0), kT3Record), 2U);
    EXPECT_TRUE(w.recording(0));
    EXPECT_FALSE(w.recording(1));
    EXPECT_EQ(w.indicator.calls, (std::vector<std::pair<int, bool>>{{1, false}}));
    ASSERT_EQ(w.notifier.messages.size(), 1U);
    EXPECT_NE(w.notifier.messages[0].text.find("Record has been interrupted"), std::string::npos);
}

}  // namespace
}  // namespace dalmora::testing
