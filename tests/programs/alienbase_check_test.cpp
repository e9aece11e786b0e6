// alienbase --check: the report on standard output, its exit status, the
// line of a file that cannot be read, and the file left as it was; the lock
// taken for one block of records at a time; and the parts a large register
// is sorted in, against a plain reference that keeps every id in a map.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "console.h"
#include "register_settings.h"
#include "alienbase_child.h"
#include "needed_tool.h"
#include "run_program.h"

namespace {

using testing_support::FileExists;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// A record whose text fields are given as their bytes, zero or not, up to
// the field's size; zeros fill a shorter one.
std::string RawRecord(int id, const std::string &name, const std::string &star_name, int age)
{
    // The text fields are left empty here and then overwritten in place. Each replacement has
    // exactly the length of what it replaces, so the record keeps its size and the id and age keep
    // their positions.
    std::string record = Record(id, "", "", age);
    // Eight zeros are appended and the result cut to eight bytes: "Zog" becomes three letters and
    // five zeros, while "ABCDEFGH" fills the field and leaves no terminating zero, which is the
    // state the check must report.
    record.replace(4, 8, (name + std::string(8, '\0')).substr(0, 8));
    // The star name starts at byte 12, right behind the name's 4 + 8 bytes, and takes 15 bytes, so
    // a text of 15 characters has no zero either.
    record.replace(12, 15, (star_name + std::string(15, '\0')).substr(0, 15));
    return record;
}

// Builds a register's bytes, one record for each id in the order given, so the place of an id in
// the list is its record number. Repeated ids and id 0 are taken as they come; the id also serves
// as the age.
std::string Records(const std::vector<int> &ids)
{
    std::string bytes;
    for (const int id : ids)
        bytes += Record(id, "Zog", "Vega", id);
    return bytes;
}

// Ids 1 to n.
std::vector<int> IdsUpTo(int n)
{
    // Record i holds id i + 1, so no id is 0 and none repeats: a register made from this list is
    // healthy, whatever its length.
    std::vector<int> ids(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        ids[static_cast<std::size_t>(i)] = i + 1;
    return ids;
}

// What must be equal before and after a check. The inode shows a file put in place of the old one,
// and the change time shows a write even if the modification time was set back. The access time is
// left out, since reading may move it.
struct FileState {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    std::string bytes;
};

// Uses lstat, so a symbolic link is described itself and not its target. For a path that does not
// exist the defaults are returned, so two missing files compare equal.
FileState StateOf(const std::string &path)
{
    FileState state;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return state;
    state.exists = true;
    state.inode = st.st_ino;
    state.size = st.st_size;
    state.modified = st.st_mtim;
    state.changed = st.st_ctim;
    // Only a regular file's bytes are read: opening a FIFO here would wait for a writer, and a
    // link to /dev/zero would have no end. Such a link is not regular to lstat, so it is skipped
    // as well.
    if (S_ISREG(st.st_mode))
        state.bytes = ReadFile(path);
    return state;
}

// Uses EXPECT throughout, so one run shows every field that differs; the text in what tells which
// case of a table it was.
void ExpectSame(const FileState &before, const FileState &after, const std::string &what)
{
    EXPECT_EQ(after.exists, before.exists) << what;
    EXPECT_EQ(after.inode, before.inode) << what;
    EXPECT_EQ(after.size, before.size) << what;
    EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec) << what;
    EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec) << what;
    EXPECT_EQ(after.changed.tv_sec, before.changed.tv_sec) << what;
    EXPECT_EQ(after.changed.tv_nsec, before.changed.tv_nsec) << what;
    EXPECT_EQ(after.bytes, before.bytes) << what;
}

// Runs the built program as a child in a temporary directory. GoogleTest makes a new fixture
// object for each test, so no test sees the register of another.
class Check : public ::testing::Test {
protected:
    // The child is started in the directory that path() points into, which is how it finds the
    // register under its bare name. A run that timed out fails the test here, so callers look only
    // at status and output.
    RunResult RunCheck(const std::vector<std::string> &arguments = {"--check"})
    {
        RunResult result = RunProgram(ALIENBASE_PATH, arguments, dir_.path(), "");
        EXPECT_FALSE(result.timed_out);
        return result;
    }
    std::string path() const { return dir_.file(data_file_name); }

    TempDir dir_;
};

TEST_F(Check, ReportsWhatTheRegisterHolds)
{
    // Record 0 has a full name, record 1 a full star name and record 2 both, which makes four
    // fields in three records.
    const std::string unterminated = RawRecord(4, "ABCDEFGH", "Vega", 1) + RawRecord(5, "Zog", "123456789012345", 2) +
                                     RawRecord(6, "ABCDEFGH", "123456789012345", 3);
    // Id k of round r lands at record 12 * r + k - 1. Id 1 is therefore at 0, 12, 24, 36, 48, 60
    // and 72, and the file has 7 * 12 = 84 records.
    std::string many_repeats;
    for (int round = 0; round < 7; ++round)
        for (int id = 1; id <= 12; ++id)
            many_repeats += Record(id, "Zog", "Vega", round);
    std::string many_unterminated;
    for (int id = 1; id <= 11; ++id)
        many_unterminated += RawRecord(id, "ABCDEFGH", "Vega", 1);
    // Only ten of the twelve ids get a line, and each line lists five of the seven records, hence
    // "and 2 more". The closing count in the case below still says 12.
    std::string many_expected;
    for (int id = 1; id <= 10; ++id)
        many_expected += "id " + std::to_string(id) + " stored 7 times: records " + std::to_string(id - 1) + ", " +
                         std::to_string(id + 11) + ", " + std::to_string(id + 23) + ", " + std::to_string(id + 35) +
                         ", " + std::to_string(id + 47) + " and 2 more\n";
    // Ten lines for eleven faulty names, with record i at byte 32 * i; the total below still
    // counts all eleven.
    std::string fields_expected;
    for (int index = 0; index < 10; ++index)
        fields_expected += "name without terminating zero: record " + std::to_string(index) + " at byte " +
                           std::to_string(32 * index) + "\n";
    // A hole has all 32 bytes zero. A record with id 0 made by Records() still carries its texts,
    // so the two are told apart by the bytes behind the id.
    const std::string hole(32, '\0');
    // The expected texts also fix the order of the report: record count, torn tail, holes, first
    // id 0, repeated ids, text fields, verdict. Repeated ids are ordered by their first record and
    // not by value: in 9, 5, 6, 5, 7, 5, 9 the line for 9 comes first. Hidden records leave out
    // holes: with 5, hole, 0, hole, 7 only the record of id 7 counts.
    const struct {
        const char *what;
        std::string bytes;
        std::string out;
        // 0 for a healthy register and 1 when anything was found; a check that could not be made
        // gives 2, as the later tests expect.
        int status;
    } cases[] = {
        {"an empty file", "", "records: 0\nhealthy\n", 0},
        {"a healthy register", Records({5, 6, -7}), "records: 3\nhealthy\n", 0},
        {"a torn tail", Records({5, 6}) + "abcde",
         "records: 2\ntorn tail: 5 bytes at byte 64, cut off by the next create\nproblems found\n", 1},
        {"a tail alone", "x", "records: 0\ntorn tail: 1 byte at byte 0, cut off by the next create\nproblems found\n",
         1},
        {"an id 0 in the middle", Records({5, 0, 6, 0, 7}),
         "records: 5\nfirst id 0: record 1 at byte 32, hiding 3 later records from print\nproblems found\n", 1},
        {"an id 0 last", Records({5, 0}),
         "records: 2\nfirst id 0: record 1 at byte 32, hiding 0 later records from print\nproblems found\n", 1},
        {"a hole in the middle", Records({5}) + hole + Records({6}),
         "records: 3\nholes: 1, the first at byte 32 (records of 32 zero bytes, as a crash leaves)\nproblems found\n",
         1},
        {"holes at the end, where the file grew before its data landed", Records({1, 2}) + hole + hole,
         "records: 4\nholes: 2, the first at byte 64 (records of 32 zero bytes, as a crash leaves)\nproblems found\n",
         1},
        {"holes beside an id 0, which alone hides what follows",
         Records({5}) + hole + Records({0}) + hole + Records({7}),
         "records: 5\nholes: 2, the first at byte 32 (records of 32 zero bytes, as a crash leaves)\n"
         "first id 0: record 2 at byte 64, hiding 1 later record from print\nproblems found\n",
         1},
        {"ids stored twice", Records({9, 5, 6, 5, 7, 5, 9}),
         "records: 7\nid 9 stored 2 times: records 0, 6\nid 5 stored 3 times: records 1, 3, 5\n"
         "ids stored more than once: 2\nproblems found\n",
         1},
        {"the first ten of twelve ids stored seven times", many_repeats,
         "records: 84\n" + many_expected + "ids stored more than once: 12\nproblems found\n", 1},
        {"text fields without their zero", unterminated,
         "records: 3\nname without terminating zero: record 0 at byte 0\n"
         "star name without terminating zero: record 1 at byte 32\n"
         "name without terminating zero: record 2 at byte 64\n"
         "star name without terminating zero: record 2 at byte 64\n"
         "text fields without terminating zero: 4\nproblems found\n",
         1},
        {"the first ten of eleven fields", many_unterminated,
         "records: 11\n" + fields_expected + "text fields without terminating zero: 11\nproblems found\n", 1},
        {"all at once", Records({3, 0, 3}) + RawRecord(8, "ABCDEFGH", "Vega", 1) + "zz",
         "records: 4\ntorn tail: 2 bytes at byte 128, cut off by the next create\n"
         "first id 0: record 1 at byte 32, hiding 2 later records from print\n"
         "id 3 stored 2 times: records 0, 2\nids stored more than once: 1\n"
         "name without terminating zero: record 3 at byte 96\n"
         "text fields without terminating zero: 1\nproblems found\n",
         1},
    };
    for (const auto &c : cases) {
        WriteFile(path(), c.bytes);
        // Taken after the case's bytes are written, so that only what the check itself does could
        // make a difference.
        const FileState before = StateOf(path());
        const RunResult result = RunCheck();
        EXPECT_EQ(result.exit_status, c.status) << c.what;
        EXPECT_EQ(result.out, c.out) << c.what;
        EXPECT_EQ(result.err, "") << c.what;
        ExpectSame(before, StateOf(path()), c.what);
    }
}

TEST_F(Check, AFileThatCannotBeReadIsSaidOnStandardError)
{
    const struct {
        const char *what;
        // The whole of standard error, with the system's own text for the errno where opening
        // failed. A FIFO and a device get a line without one, as they are refused for their type.
        std::string err;
    } cases[] = {
        {"missing", "alienbase: starship.dat: cannot open: No such file or directory\n"},
        {"a link to a missing file", "alienbase: starship.dat: cannot open: No such file or directory\n"},
        {"a link to itself", "alienbase: starship.dat: cannot open: Too many levels of symbolic links\n"},
        {"a directory", "alienbase: starship.dat: cannot open: Is a directory\n"},
        {"a FIFO", "alienbase: starship.dat: not a regular file\n"},
        {"a device", "alienbase: starship.dat: not a regular file\n"},
    };
    for (const auto &c : cases) {
        // A std::string, so that the comparisons below compare text and not the addresses of
        // literals.
        const std::string what = c.what;
        // Stays 0 for "missing", where nothing is created, so the assertion below passes for that
        // case too.
        int made = 0;
        if (what == "a link to a missing file")
            made = ::symlink("elsewhere.dat", path().c_str());
        else if (what == "a link to itself")
            made = ::symlink(data_file_name, path().c_str());
        else if (what == "a directory")
            made = ::mkdir(path().c_str(), 0755);
        else if (what == "a FIFO")
            made = ::mkfifo(path().c_str(), 0644);
        else if (what == "a device")
            made = ::symlink("/dev/zero", path().c_str());
        // A case that could not be set up would test a missing file instead of the intended one,
        // so the test stops here.
        ASSERT_EQ(made, 0) << what;
        const FileState before = StateOf(path());
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = RunCheck();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << what; // a FIFO never waited on
        EXPECT_EQ(result.exit_status, 2) << what;
        EXPECT_EQ(result.out, "") << what;
        EXPECT_EQ(result.err, c.err) << what;
        // For the link cases this compares the link itself, as StateOf does not follow it.
        ExpectSame(before, StateOf(path()), what);
        EXPECT_FALSE(FileExists(dir_.file("elsewhere.dat"))) << what; // never created
        // The path must be free for the next case, or its symlink, mkdir or mkfifo would fail
        // because the name exists. A directory needs rmdir, as unlink does not remove one.
        if (what == "a directory")
            ::rmdir(path().c_str());
        else
            ::unlink(path().c_str());
    }
}

// File modes do not hold for root: the unreadable register is read by the
// user nobody.
TEST_F(Check, ARegisterThatMayNotBeReadIsSaid)
{
    TempDir program_dir;
    std::string why;
    const std::string program = alien_child::StartableByNobody(ALIENBASE_PATH, program_dir, &why);
    // Without a program that user can start, a failure would say nothing about the register, so
    // the test is skipped with the reason given.
    if (program.empty())
        GTEST_SKIP() << why;
    WriteFile(path(), Records({1, 2}));
    // Mode 0 takes all permissions from the file, while the directory is opened to others. With a
    // closed directory the same "Permission denied" could come from the path, and the file's mode
    // would go untested.
    ASSERT_EQ(::chmod(path().c_str(), 0), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    testing_support::StartOptions options;
    options.arguments = {"--check"};
    options.unprivileged = true;
    testing_support::ProgramUnderTest run(program, dir_.path(), options);
    run.CloseInput();
    // The deadline counts from the start of the program and not from this call, so time spent in
    // between is part of the 20 seconds.
    const testing_support::Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(run.out(), "");
    EXPECT_EQ(run.err(), "alienbase: starship.dat: cannot open: Permission denied\n");
    // Gives the directory back its owner-only mode once the other user's process has finished.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0700), 0);
}

TEST_F(Check, TakesNothingAfterItAndSaysAFailedReport)
{
    WriteFile(path(), Records({1, 2}));
    // The operand ends in an escape character. The message must show it as '?', so that an
    // argument cannot send control sequences to the terminal.
    const RunResult extra = RunCheck({"--check", "x\x1b"});
    EXPECT_EQ(extra.exit_status, 2);
    EXPECT_EQ(extra.out, "");
    EXPECT_EQ(extra.err, "alienbase: extra operand 'x?'\nTry 'alienbase --help' for more information.\n");

    // Every write to /dev/full fails with ENOSPC, which gives a failed report without filling a
    // disk.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    testing_support::StartOptions options;
    options.arguments = {"--check"};
    options.out = testing_support::Stream::Descriptor(full);
    testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir_.path(), options);
    ::close(full);
    run.CloseInput();
    // The register is healthy, yet the status is 2: a report that did not get out must not look
    // like a clean result to a script.
    EXPECT_EQ(run.Finish(run.started() + std::chrono::seconds(20)).status, 2);
    EXPECT_EQ(run.err(), "alienbase: write error: No space left on device\n");

    // The search text starts and ends with a newline, so the usage must stand on a line of its
    // own, exactly as written.
    const RunResult help = RunCheck({"--help"});
    EXPECT_NE(help.out.find("\n  or:  alienbase --check\n"), std::string::npos) << help.out;
}

// A reader that closed the pipe (| head -0) stopped reading by choice: no
// line, and the status is what the check found, as for a listing.
TEST_F(Check, AReaderGoneIsNoFailure)
{
    // One healthy register and one with a repeated id, since a status of 0 alone would not show
    // that the finding survives the failed write.
    const struct {
        std::string bytes;
        int status;
    } cases[] = {{Records({1, 2}), 0}, {Records({1, 1}), 1}};
    for (const auto &c : cases) {
        WriteFile(path(), c.bytes);
        int ends[2];
        // The read end is closed before the program starts, so its first write already meets a
        // broken pipe and the result does not depend on timing.
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        testing_support::StartOptions options;
        options.arguments = {"--check"};
        // The child gets the write end as its standard output; the test closes its own copy once
        // the child has started.
        options.out = testing_support::Stream::Descriptor(ends[1]);
        testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir_.path(), options);
        ::close(ends[1]);
        run.CloseInput();
        EXPECT_EQ(run.Finish(run.started() + std::chrono::seconds(20)).status, c.status);
        EXPECT_EQ(run.err(), "");
    }
}

// The check only reads, and opens nothing but a regular file: a program's
// file that runs (which cannot be opened for writing) is checked, a FIFO's
// writer that waits for a reader goes on waiting, and a file of /proc, whose
// size is 0 however much it reads, is read no further than that size.
TEST_F(Check, OnlyReadsAndOnlyARegularFile)
{
    // A program of the host's, as the check's file, running.
    WriteFile(path(), ReadFile("/bin/sleep"));
    // The copy must be executable, as it is started next under the register's name.
    ASSERT_EQ(::chmod(path().c_str(), 0755), 0);
    {
        testing_support::StartOptions options;
        options.arguments = {"10"};
        // The copied program belongs to the host and was not built with the program under test,
        // and the option says so.
        options.built_for_target = false;
        testing_support::ProgramUnderTest running(path(), dir_.path(), options);
        // Leaves the child time to start the copy. The assertion that follows makes sure it still
        // runs, since the case is only about a file in use as a running program.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(running.running());
        const RunResult result = RunCheck();
        EXPECT_EQ(result.exit_status, 1) << result.err; // a program is no healthy register
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("problems found\n"), std::string::npos) << result.out;
    }
    ::unlink(path().c_str());

    ASSERT_EQ(::mkfifo(path().c_str(), 0644), 0);
    // The child plays the writer: its open blocks until somebody opens the FIFO for reading. If
    // the check did so even for a moment, the child would come through and exit.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open(path().c_str(), O_WRONLY); // waits for a reader
        ::_exit(fd >= 0 && ::write(fd, "x", 1) == 1 ? 0 : 3);
    }
    // Gives the child time to reach its open before the check runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const RunResult fifo = RunCheck();
    EXPECT_EQ(fifo.exit_status, 2);
    EXPECT_EQ(fifo.err, "alienbase: starship.dat: not a regular file\n");
    // Gives a writer that was let through time to exit, so that the next call would notice it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child is still running, which here means still
    // waiting for a reader.
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the FIFO's writer was let through";
    // A reader of the test's lets it through now.
    const int reader = ::open(path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // The reader stays open until the child has ended. Closed earlier, it could leave the child
    // writing to a pipe without a reader.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ::close(reader);
    ::unlink(path().c_str());

    // The link is followed this time, and its target counts as a regular file of size 0. Read by
    // size it holds no records and is healthy; read to its end it would give records or a torn
    // tail.
    ASSERT_EQ(::symlink("/proc/self/status", path().c_str()), 0);
    const RunResult proc = RunCheck();
    EXPECT_EQ(proc.exit_status, 0);
    EXPECT_EQ(proc.out, "records: 0\nhealthy\n");
    EXPECT_EQ(proc.err, "");
}

// A writer's exclusive lock is waited for, not read through.
TEST_F(Check, WaitsForAWriter)
{
    WriteFile(path(), Records({1, 2}));
    // A flock lock belongs to the open file description. The program opens the file for itself, so
    // this lock stands in its way although the test is its parent.
    const int writer = ::open(path().c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    testing_support::StartOptions options;
    options.arguments = {"--check"};
    testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir_.path(), options);
    run.CloseInput();
    // Half a second is the time in which a check that ignored the lock would have printed its
    // report or ended.
    run.ReadSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(500));
    EXPECT_TRUE(run.running());
    EXPECT_EQ(run.out(), "");
    // What the writer does under its lock is what the check reports.
    ASSERT_EQ(::pwrite(writer, Record(1, "Zog", "Vega", 1).data(), 32, 64), 32);
    ::flock(writer, LOCK_UN);
    ::close(writer);
    // The record written at byte 64 is record 2 and repeats id 1. Status 1 and three records show
    // that both size and contents were taken after the lock was released; the older state would
    // give two records and status 0.
    EXPECT_EQ(run.Finish(run.started() + std::chrono::seconds(20)).status, 1);
    EXPECT_EQ(run.out(), "records: 3\nid 1 stored 2 times: records 0, 2\nids stored more than once: 1\nproblems found\n");
}

// The check's calls on the register, traced: each read lies between a
// shared lock and its release, and reads one block of 4096 records at most,
// so a writer waits for one block at a time.
TEST_F(Check, HoldsTheLockForOneBlockAtATime)
{
    NEED_STRACE();
    const std::vector<int> ids = IdsUpTo(10000);
    WriteFile(path(), Records(ids));
    const std::string trace = dir_.file(".trace");
    testing_support::StartOptions options;
    options.arguments = {"--check"};
    // With -y strace prints the path behind each descriptor, which the patterns below rely on to
    // pick out the register. Leak detection is turned off in the traced program because
    // LeakSanitizer does not work under ptrace.
    options.wrapper = {"strace", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-o", trace, "-e", "trace=flock,pread64,close"};
    testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir_.path(), options);
    run.CloseInput();
    const testing_support::Exit exit = run.Finish(run.started() + std::chrono::seconds(30));
    ASSERT_TRUE(FileExists(trace)) << "strace wrote no trace: " << run.err();
    EXPECT_EQ(exit.status, 0);
    EXPECT_EQ(run.out(), "records: 10000\nhealthy\n");
    std::istringstream lines(ReadFile(trace));
    // The captured group is the lock operation, such as LOCK_SH or LOCK_UN.
    const std::regex lock(R"(^flock\(\d+<[^>]*/starship\.dat>, ([A-Z_|]+)\))");
    // Captures the size asked for, the third argument, and not the number of bytes returned. The
    // bound thus holds for the request, even where the file ends sooner.
    const std::regex read(R"(^pread64\(\d+<[^>]*/starship\.dat>, .*, (\d+), \d+\) += )");
    // The lock goes with an unlock, or with the descriptor's close.
    const std::regex close(R"(^close\(\d+<[^>]*/starship\.dat>\))");
    // Follows the lock through the trace line by line: set by a shared lock, cleared by an unlock
    // or a close.
    bool locked = false;
    int blocks = 0;
    std::size_t largest = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, lock)) {
            const bool unlock = m[1].str().find("LOCK_UN") != std::string::npos;
            // Anything but a shared lock or an unlock fails here; an exclusive lock would keep
            // other readers out too.
            EXPECT_TRUE(unlock || m[1].str().find("LOCK_SH") != std::string::npos) << line;
            // An unlock is expected only while locked, and a lock only while unlocked, so the two
            // must alternate.
            EXPECT_EQ(locked, unlock) << line;
            locked = !unlock;
        } else if (std::regex_search(line, close)) {
            locked = false;
        } else if (std::regex_search(line, m, read)) {
            EXPECT_TRUE(locked) << "read without the lock: " << line;
            largest = std::max<std::size_t>(largest, std::stoul(m[1]));
            ++blocks;
        }
    }
    // The trace must not end with the lock still held.
    EXPECT_FALSE(locked);
    EXPECT_GE(blocks, 3); // 10000 records are three blocks and an end
    // Exactly 131072 bytes: a larger request would make a writer wait longer, and a smaller one
    // would mean the blocks are not of the size this test describes.
    EXPECT_EQ(largest, 4096u * 32u);
}

// ---- The parts of a large register ---------------------------------------

std::string Plural(std::uint64_t n, const char *one, const char *many)
{
    // Only 1 takes the singular, so 0 reads "0 later records".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The report, the plain way: every id's records kept in a map.
std::string ReferenceReport(const std::string &bytes, int *status)
{
    // Whole records and what is left over: 69 bytes are 2 records and a tail of 5. The tail is not
    // looked into further.
    const std::size_t records = bytes.size() / 32;
    const std::size_t tail = bytes.size() % 32;
    std::map<int, std::vector<std::size_t>> where;
    std::string fields;
    std::size_t unterminated = 0;
    // The record count stands for "none found", as no index reaches it.
    std::size_t first_zero = records;
    std::vector<std::size_t> holes;
    std::size_t hidden = 0; // records after the first id 0 that are not holes
    for (std::size_t i = 0; i < records; ++i) {
        if (bytes.compare(32 * i, 32, std::string(32, '\0')) == 0) {
            holes.push_back(i);
            // A hole is only counted: it gives no id 0, no hidden record and no repeated id, and
            // its zero bytes are not judged as text.
            continue;
        }
        const alien a = DecodeAlien(reinterpret_cast<const unsigned char *>(bytes.data()) + 32 * i);
        // Comes before first_zero is set, so the first id 0 does not count itself. For 5, 0, 6, 0,
        // 7 it is set at record 1 and records 2, 3 and 4 are hidden, the second id 0 among them.
        if (first_zero < records)
            ++hidden;
        if (a.id == 0 && first_zero == records)
            first_zero = i;
        // Id 0 has its own line in the report, so several of them are not also listed as a
        // repeated id.
        if (a.id != 0)
            where[a.id].push_back(i);
        const std::string at = "record " + std::to_string(i) + " at byte " + std::to_string(32 * i) + "\n";
        // The counter rises only if no zero was found, since && stops before it otherwise. It goes
        // on past ten, while lines are added only for the values 0 to 9, so the total is complete
        // and the list short. Name and star name share the one counter.
        if (bytes.substr(32 * i + 4, 8).find('\0') == std::string::npos && unterminated++ < 10)
            fields += "name without terminating zero: " + at;
        if (bytes.substr(32 * i + 12, 15).find('\0') == std::string::npos && unterminated++ < 10)
            fields += "star name without terminating zero: " + at;
    }
    std::vector<std::pair<std::size_t, int>> repeated; // first record, id
    for (const auto &[id, places] : where)
        if (places.size() > 1)
            repeated.emplace_back(places[0], id);
    // The map gave the ids by value; the report wants them by first record. No two ids share a
    // first record, so the id in the pair never decides the order.
    std::sort(repeated.begin(), repeated.end());
    std::string text = "records: " + std::to_string(records) + "\n";
    if (tail > 0)
        text += "torn tail: " + Plural(tail, "byte", "bytes") + " at byte " + std::to_string(32 * records) +
                ", cut off by the next create\n";
    if (!holes.empty())
        text += "holes: " + std::to_string(holes.size()) + ", the first at byte " + std::to_string(32 * holes[0]) +
                " (records of 32 zero bytes, as a crash leaves)\n";
    if (first_zero < records)
        text += "first id 0: record " + std::to_string(first_zero) + " at byte " + std::to_string(32 * first_zero) +
                ", hiding " + Plural(hidden, "later record", "later records") + " from print\n";
    // Ten ids at most get a line; the total after the loop counts all of them.
    for (std::size_t r = 0; r < repeated.size() && r < 10; ++r) {
        const std::vector<std::size_t> &places = where[repeated[r].second];
        text += "id " + std::to_string(repeated[r].second) + " stored " + std::to_string(places.size()) +
                " times: records ";
        for (std::size_t i = 0; i < places.size() && i < 5; ++i)
            text += (i > 0 ? ", " : "") + std::to_string(places[i]);
        // With seven places, five are listed and "and 2 more" follows; with exactly five nothing
        // is added.
        if (places.size() > 5)
            text += " and " + std::to_string(places.size() - 5) + " more";
        text += "\n";
    }
    if (!repeated.empty())
        text += "ids stored more than once: " + std::to_string(repeated.size()) + "\n";
    text += fields;
    if (unterminated > 0)
        text += "text fields without terminating zero: " + std::to_string(unterminated) + "\n";
    // Any single finding makes the register unhealthy, and status and last line come from this one
    // value, so they cannot disagree.
    const bool found = tail > 0 || !holes.empty() || first_zero < records || !repeated.empty() || unterminated > 0;
    *status = found ? 1 : 0;
    return text + (found ? "problems found\n" : "healthy\n");
}

// CheckRegister in this process, its report caught from standard output.
std::string CheckInProcess(int *status)
{
    // Text the test program still holds in its buffer would otherwise land in the report. After
    // the check nothing is flushed before descriptor 1 is restored, so CheckRegister has to have
    // written out its report when it returns.
    std::fflush(stdout);
    const int saved = ::dup(1);
    // The name is relative, so callers must have entered their temporary directory first. O_TRUNC
    // drops the report of the previous call in the same directory.
    const int report = ::open(".report", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (saved < 0 || report < 0)
        return "cannot catch the report";
    ::dup2(report, 1);
    ::close(report);
    *status = CheckRegister();
    ::dup2(saved, 1);
    ::close(saved);
    return ReadFile(".report");
}

// Compares CheckRegister with ReferenceReport on random registers. The bound on ids per part may
// change only how the work is split, so one expected text serves for every bound.
TEST(CheckParts, ThePartsOfTheIdsTogetherFindWhatOneSortFinds)
{
    TempDir dir;
    // CheckRegister runs in this process and finds the register by its relative name, so the
    // working directory has to be the temporary one.
    const testing_support::InDirectory in_dir(dir.path());
    // A fixed seed gives the same registers on every run, so a round that fails can be repeated.
    std::mt19937 random(33);
    for (int round = 0; round < 40; ++round) {
        const std::size_t records = random() % 3000;
        // Ids from a narrow range repeat often; from a wide one, seldom.
        const int range = round % 4 == 0 ? 5 : round % 4 == 1 ? 100 : round % 4 == 2 ? 5000 : 1 << 30;
        std::string bytes;
        for (std::size_t i = 0; i < records; ++i) {
            // Shifts a third of the range below zero, so negative ids are covered: a range of 5
            // gives -1 to 3 and a range of 100 gives -33 to 66.
            int id = static_cast<int>(random() % static_cast<unsigned>(range)) - range / 3;
            // In the wide ranges an id 0 would hardly come up by itself.
            if (random() % 500 == 0)
                id = 0;
            std::string name = "Zog", star = "Vega";
            if (random() % 300 == 0)
                name = "ABCDEFGH";
            if (random() % 300 == 0)
                star = "ABCDEFGHIJKLMNO";
            // Holes alone and in runs, one in a block of zeros.
            if (random() % 200 == 0)
                bytes += std::string(32 * (random() % 3 == 0 ? 4096 : 1 + random() % 3), '\0');
            bytes += RawRecord(id, name, star, 1);
        }
        // About one round in four gets a tail of 0 to 31 bytes, always less than a whole record.
        bytes += std::string(random() % 4 == 0 ? random() % 32 : 0, 'x');
        WriteFile(data_file_name, bytes);
        int expected_status = -1;
        const std::string expected = ReferenceReport(bytes, &expected_status);
        // The default bound, then two small ones that split all but the shortest registers into
        // several parts.
        for (const std::uint64_t pairs : {RegisterSettings{}.check_pairs_per_pass, std::uint64_t{500}, std::uint64_t{37}}) {
            Settings().check_pairs_per_pass = pairs;
            int status = -1;
            EXPECT_EQ(CheckInProcess(&status), expected) << "round " << round << ", " << pairs << " ids a part";
            EXPECT_EQ(status, expected_status) << "round " << round;
        }
    }
    // One id a part: as many reads of the file as it has records.
    WriteFile(data_file_name, Records({4, 2, 4, 0, 2, 9, 4}));
    Settings().check_pairs_per_pass = 1;
    int status = -1;
    int expected_status = -1;
    EXPECT_EQ(CheckInProcess(&status), ReferenceReport(Records({4, 2, 4, 0, 2, 9, 4}), &expected_status));
    EXPECT_EQ(status, expected_status);
    // The settings are shared by the whole process, so a bound left at 1 would carry over into the
    // next tests.
    Settings() = RegisterSettings{};
}

// The bytes the check reads, counted through the call table.
std::uint64_t bytes_read = 0;

// Reads like pread and adds up what was really delivered, not what was asked for. The end of the
// file and an error add nothing.
ssize_t CountedRead(int fd, void *buffer, std::size_t size, off_t offset)
{
    const ssize_t got = ::pread(fd, buffer, size, offset);
    if (got > 0)
        bytes_read += static_cast<std::uint64_t>(got);
    return got;
}

// Holes are no ids: a register of a few ids among many holes is read once,
// however small the bound on the ids sorted at once; a register of more ids
// than the bound is read once to count them and once for each part.
TEST(CheckParts, HolesAreNoIdsAndTheFileIsReadOnceWithinTheBound)
{
    TempDir dir;
    const testing_support::InDirectory in_dir(dir.path());
    std::vector<int> ids(40);
    // Gives 1, 4, 7 up to 118, all different. The record of id 1 behind the holes makes 41 ids
    // with one repeat, its two places 20040 records apart.
    for (int i = 0; i < 40; ++i)
        ids[static_cast<std::size_t>(i)] = 3 * i + 1;
    const std::string bytes = Records(ids) + std::string(32 * 20000, '\0') + Records({1});
    WriteFile(data_file_name, bytes);
    Settings().calls.pread = CountedRead;
    const struct {
        std::uint64_t pairs_per_pass;
        // 41 ids fit a bound of 41, so one reading does. A bound of 40 needs two parts and one of
        // 20 needs three, each a further reading after the one that counts.
        std::uint64_t reads; // of the whole file
    } cases[] = {{41, 1}, {64, 1}, {40, 1 + 2}, {20, 1 + 3}};
    for (const auto &c : cases) {
        Settings().check_pairs_per_pass = c.pairs_per_pass;
        // The counter is global and would otherwise carry the bytes of the previous case.
        bytes_read = 0;
        int status = -1;
        int expected_status = -1;
        EXPECT_EQ(CheckInProcess(&status), ReferenceReport(bytes, &expected_status)) << c.pairs_per_pass;
        EXPECT_EQ(status, expected_status);
        // An exact multiple of the file's size: counting the holes as ids would need more parts
        // and so more readings.
        EXPECT_EQ(bytes_read, c.reads * bytes.size()) << c.pairs_per_pass << " ids at once";
    }
    Settings() = RegisterSettings{};
}

// A check that takes long shows how far it has come on standard error at a
// terminal, on one line it clears before the report; elsewhere it says
// nothing (the tests above).
TEST(CheckParts, ShowsHowFarItHasComeAtATerminal)
{
    TempDir dir;
    const testing_support::InDirectory in_dir(dir.path());
    const std::vector<int> ids = IdsUpTo(10000);
    WriteFile(data_file_name, Records(ids));
    // A pseudo-terminal: the check writes to one side as its standard error and the test reads the
    // other. O_NOCTTY keeps it from becoming the test's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    // The other side can be opened only after it has been granted and unlocked, in this order.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    // Empties what is buffered for the real standard error before descriptor 2 is pointed
    // elsewhere.
    std::fflush(stderr);
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ::dup2(terminal, 2);
    Settings().check_progress_ms = 0; // at once
    int status = -1;
    const std::string report = CheckInProcess(&status);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(terminal);
    Settings() = RegisterSettings{};
    std::string screen;
    char buffer[4096];
    // By now each of the test's descriptors for the terminal side is closed. The read therefore
    // returns what was written and then fails, which ends the loop; with one still open it would
    // wait for more.
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
        screen.append(buffer, static_cast<std::size_t>(got));
    ::close(master);
    EXPECT_EQ(report, "records: 10000\nhealthy\n");
    EXPECT_EQ(status, 0);
    // rfind with position 0 matches only at the very start, so nothing may come before the
    // progress line. The name is asked for because the check runs inside the test program here.
    EXPECT_EQ(screen.rfind("\r" + console::ProgramName() + ": starship.dat: reading: ", 0), 0u) << screen;
    // The escape sequence erases to the end of the line, so a shorter text leaves nothing of a
    // longer one behind.
    EXPECT_TRUE(std::regex_search(screen, std::regex("reading: [0-9]+%\x1b\\[K"))) << screen;
    const std::string cleared = "\r\x1b[K";
    // A screen shorter than the sequence would make the subtraction below wrap around.
    ASSERT_GE(screen.size(), cleared.size());
    EXPECT_EQ(screen.substr(screen.size() - cleared.size()), cleared) << screen;
}

// A name given to another file between two blocks of the check: the blocks
// would be two files' parts, so the check says so and reports nothing.
const char *replace_with = nullptr;
// Counts down with each read. At 1 the first read passes and lowers it to 0; the second finds 0
// and renames before it reads. After that it is negative, so the rename happens once.
int reads_before_replacing = 0;

ssize_t ReadThenReplace(int fd, void *buffer, std::size_t size, off_t offset)
{
    if (replace_with != nullptr && reads_before_replacing-- == 0)
        ::rename(replace_with, data_file_name);
    // The descriptor still refers to the old file after the rename, so the read succeeds and
    // returns the old bytes. Only comparing the name with the open file can show the replacement.
    return ::pread(fd, buffer, size, offset);
}

TEST(CheckParts, AFileReplacedBetweenBlocksIsSaidAndNotReported)
{
    TempDir dir;
    const testing_support::InDirectory in_dir(dir.path());
    // More than the 4096 records of one block, so there is a second read at which the file can be
    // replaced.
    const std::vector<int> ids = IdsUpTo(10000);
    WriteFile(data_file_name, Records(ids));
    // The same bytes as the register, so the check cannot notice the change by contents or size.
    WriteFile("other.dat", Records(ids));
    replace_with = "other.dat";
    reads_before_replacing = 1; // after the first block
    Settings().calls.pread = ReadThenReplace;
    testing::internal::CaptureStderr();
    int status = -1;
    const std::string report = CheckInProcess(&status);
    const std::string err = testing::internal::GetCapturedStderr();
    // Takes the replacing read out of the shared call table again before the results are judged.
    Settings() = RegisterSettings{};
    replace_with = nullptr;
    // Not even the record count may appear: a partial report on standard output could be taken for
    // a result.
    EXPECT_EQ(report, "");
    EXPECT_EQ(status, 2);
    EXPECT_NE(err.find("starship.dat: the file was replaced while it was checked; nothing was checked\n"),
              std::string::npos)
        << err;
}

} // namespace
