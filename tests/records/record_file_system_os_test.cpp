/*
 * Checks OsRecordFileSystem::appendLines against real files in a temporary RecordFolder. Appending
 * creates a file and then extends it. A lock held through another descriptor or by another
 * process, or a read-only file, is refused as error 70 with nothing written, and the append works
 * again once the lock is let go. A missing folder gives 76, a folder in place of a file gives 75,
 * and a write cut short by FileSizeCap gives 61 with the file left as before. errorNumberOf turns
 * each outcome into one int, and readText reads the file back for the content checks.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "drivers/record_file_system_os.h"
#include "records/records_world.h"

namespace dalmora::testing {
namespace {

// Gives 0 when appendLines returns normally, otherwise the number of the thrown Error; exceptions
// of other types escape and fail the test.
int errorNumberOf(OsRecordFileSystem& files, const std::string& path, std::string_view text) {
    try {
        files.appendLines(path, text);
    } catch (const Error& error) {
        return error.number();
    }
    return 0;
}

TEST(OsRecordFileSystem, appendsToAFileItCreatesAndKeepsWhatWasThere) {
    RecordFolder folder;
    OsRecordFileSystem files;
    const std::string path = folder.file("T3 7 2612111230.Csv");

    EXPECT_FALSE(files.exists(path));
    EXPECT_FALSE(files.exists(folder.file(".Csv")));
    files.appendLines(path, "Time,PV\r\n");
    files.appendLines(path, "12:30:05,1.0\r\n");
    EXPECT_TRUE(files.exists(path));
    // The second append lands after the first, and the CRLF endings pass through unchanged.
    EXPECT_EQ(readText(path), "Time,PV\r\n12:30:05,1.0\r\n");
}

TEST(OsRecordFileSystem, fileLockedElsewhereIsRefusedAtOnceAsError70) {
    RecordFolder folder;
    OsRecordFileSystem files;
    const std::string path = folder.file("held.Csv");
    files.appendLines(path, "first\r\n");

    // A second open of the file in this same process: flock locks belong to the open file
    // description, so this lock conflicts with a flock taken through any other open of the file.
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    // The lock is still held here, so a blocking wait inside appendLines would hang the test; the
    // refusal must come at once.
    EXPECT_EQ(errorNumberOf(files, path, "second\r\n"), 70);
    EXPECT_EQ(readText(path), "first\r\n");

    ::close(other);
    // Closing the descriptor drops its lock, so the append now succeeds after the untouched first
    // line.
    EXPECT_EQ(errorNumberOf(files, path, "third\r\n"), 0);
    EXPECT_EQ(readText(path), "first\r\nthird\r\n");
}

// The ways programs lock a file: whole-file locks, and the record locks spreadsheet programs take.
struct LockRow {
    const char* name;
    // Returns true only when the lock was granted without waiting.
    bool (*lock)(int fd);
};
// Lets GoogleTest print a row by its name in failure output.
void PrintTo(const LockRow& row, std::ostream* out) { *out << row.name; }

// The zero-filled struct has l_start 0 and l_len 0, which from SEEK_SET covers the whole file
// however long it grows; F_SETLK fails instead of waiting.
bool recordLock(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole) == 0;
}

class LockedByAnotherProcess : public ::testing::TestWithParam<LockRow> {};

// The way an operator meets it: another program holds the file with its own lock.
TEST_P(LockedByAnotherProcess, isError70UntilItLetsGo) {
    RecordFolder folder;
    OsRecordFileSystem files;
    const std::string path = folder.file("held by other.Csv");
    files.appendLines(path, "first\r\n");

    // locked carries the child's 'y' or 'n' back once it has tried its lock; release lets the
    // parent tell the child to exit.
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    // fcntl record locks never conflict with locks held by the same process, so the lock must be
    // taken in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // O_RDWR allows both F_WRLCK, which needs write access, and F_RDLCK, which needs read
        // access.
        const int fd = ::open(path.c_str(), O_RDWR);
        const char ready = (fd >= 0 && GetParam().lock(fd)) ? 'y' : 'n';
        [[maybe_unused]] auto written = ::write(locked[1], &ready, 1);
        char go = 0;
        // The child blocks here until released; _exit then skips the atexit handlers and stdio
        // buffers copied from the test process.
        [[maybe_unused]] auto got = ::read(release[0], &go, 1);
        ::_exit(0);
    }
    char ready = 0;
    // Waiting for the child's report ensures the append is tried only while the lock is held.
    ASSERT_EQ(::read(locked[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    EXPECT_EQ(errorNumberOf(files, path, "second\r\n"), 70);

    const char go = 'g';
    ASSERT_EQ(::write(release[1], &go, 1), 1);
    int status = 0;
    // Once the child has exited, the kernel has dropped its locks, so the next append must
    // succeed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {locked[0], locked[1], release[0], release[1]}) ::close(fd);

    EXPECT_EQ(errorNumberOf(files, path, "third\r\n"), 0);
    EXPECT_EQ(readText(path), "first\r\nthird\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    OsRecordFileSystem, LockedByAnotherProcess,
    ::testing::Values(LockRow{"wholeFileExclusive", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }},
                      LockRow{"wholeFileShared", [](int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) == 0; }},
                      LockRow{"recordWrite", [](int fd) { return recordLock(fd, F_WRLCK); }},
                      LockRow{"recordRead", [](int fd) { return recordLock(fd, F_RDLCK); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OsRecordFileSystem, readOnlyFileIsError70) {
    // Root is not stopped by permission bits, so the expected refusal would not happen.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes to read-only files";
    RecordFolder folder;
    OsRecordFileSystem files;
    const std::string path = folder.file("readonly.Csv");
    files.appendLines(path, "first\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(errorNumberOf(files, path, "second\r\n"), 70);
}

TEST(OsRecordFileSystem, otherFailuresKeepTheirOwnNumbers) {
    RecordFolder folder;
    OsRecordFileSystem files;
    // A folder bearing a file name, so opening it for appending fails.
    std::filesystem::create_directory(folder.path() / "folder.Csv");

    // The parent folder "gone" does not exist.
    EXPECT_EQ(errorNumberOf(files, folder.file("gone/T3 7 2612111230.Csv"), "x\r\n"), 76);  // Path not found
    EXPECT_EQ(errorNumberOf(files, folder.file("folder.Csv"), "x\r\n"), 75);               // Path/File access
}

// A short write (the disk filled up part-way) is undone: the file is exactly as before.
TEST(OsRecordFileSystem, writeThatStopsPartWayIsTakenBack) {
    RecordFolder folder;
    OsRecordFileSystem files;
    const std::string path = folder.file("full.Csv");
    files.appendLines(path, "Time,PV,SV\r\n12:30:05,1.0,2.0\r\n");
    const std::string before = readText(path);

    int number = 0;
    {
        // The cap lies 7 bytes past the current size, short of the 18-byte row, so the write stops
        // part way. The block ends the cap before the file is read back.
        FileSizeCap cap(before.size() + 7);
        number = errorNumberOf(files, path, "12:30:06,1.0,2.0\r\n");
    }
    EXPECT_EQ(number, 61);
    EXPECT_EQ(readText(path), before);
}

}  // namespace
}  // namespace dalmora::testing
