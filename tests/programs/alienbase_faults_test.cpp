// alienbase against faults the kernel really gives: data files that are no
// register, closed standard descriptors, a file-size limit, a reader that
// went away, and kill -9 in the middle of a write-heavy session. Each run
// must end with status 0, one line for what failed, and no record lost or
// changed that the session did not change.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "alien_records.h"
#include "alienbase.h"
#include "alienbase_child.h"
#include "needed_tool.h"
#include "run_on_terminal.h"
#include "run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::Session;
using testing_support::TempDir;
using testing_support::WriteFile;

class Faults : public ::testing::Test {
protected:
    // Runs the program on input, with the conditions set by change(options).
    template <class Change>
    alien_child::Result Run(const std::string &input, Change change)
    {
        alien_child::Options options;
        options.input = input;
        change(options);
        return alien_child::Run(ALIENBASE_PATH, dir_.path(), options);
    }
    alien_child::Result Run(const std::string &input)
    {
        return Run(input, [](alien_child::Options &) {});
    }
    std::string path() const { return dir_.file(data_file_name); }
    std::string data() const { return ReadFile(path()); }
    void SetData(const std::string &bytes) const { WriteFile(path(), bytes); }

    TempDir dir_;
};

TEST_F(Faults, ADataFileThatIsNoRegisterIsRefusedAtOnce)
{
    const struct {
        const char *what;
        const char *line; // for each of the three commands
    } cases[] = {
        {"/dev/zero", "alienbase: starship.dat: not a regular file\n"},
        {"/dev/full", "alienbase: starship.dat: not a regular file\n"},
        {"/dev/urandom", "alienbase: starship.dat: not a regular file\n"},
        {"fifo", "alienbase: starship.dat: not a regular file\n"},
        {"directory", "alienbase: starship.dat: cannot open: Is a directory\n"},
    };
    for (const auto &c : cases) {
        const std::string what = c.what;
        if (what == "fifo")
            ASSERT_EQ(::mkfifo(path().c_str(), 0644), 0);
        else if (what == "directory")
            ASSERT_EQ(::mkdir(path().c_str(), 0755), 0);
        else
            ASSERT_EQ(::symlink(c.what, path().c_str()), 0);
        const alien_child::Result result = Run("create 1 Zog Vega 300\nprint\nupdate 1\nexit\n");
        EXPECT_FALSE(result.timed_out) << what;
        EXPECT_LT(result.took, std::chrono::seconds(1)) << what;
        EXPECT_EQ(result.exit_status, 0) << what;
        EXPECT_EQ(result.out, prompt + ask_all + prompt + prompt + "Enter ID: " + prompt) << what;
        EXPECT_EQ(result.err, std::string(c.line) + c.line + c.line) << what;
        // Still what it was, and nothing stored in it.
        struct stat st;
        ASSERT_EQ(::lstat(path().c_str(), &st), 0) << what;
        if (what == "fifo")
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
        else if (what == "directory")
            EXPECT_TRUE(S_ISDIR(st.st_mode));
        else
            EXPECT_TRUE(S_ISLNK(st.st_mode));
        if (what == "directory")
            ::rmdir(path().c_str());
        else
            ::unlink(path().c_str());
    }
}

// With descriptors 1 and 2 closed, the first files the program opens would
// take their numbers, and an error line meant for standard error would land
// in the register. A create refused for the file-size limit writes one.
TEST_F(Faults, ClosedStandardDescriptorsNeverBecomeTheDataFile)
{
    const std::string before = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    SetData(before);
    const alien_child::Result result = Run("create 9 Tog Sirius 1\nupdate 1\nexit\n", [](alien_child::Options &o) {
        o.close_out_and_err = true;
        o.file_size_limit = 64;
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(data(), before);
}

// A limit that lets 1 to 31 bytes of the record through: the piece is
// reported and cut back, so the file keeps whole records, and the next
// create with room stores the record. Ten creates under a limit of 100
// bytes store three records and say so for each of the other seven.
TEST_F(Faults, AFileSizeLimitLeavesWholeRecords)
{
    const std::string stored = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    const std::string listing = Listed(1, "Zog", "Vega", 300) + Listed(2, "Mog", "Rigel", 12);
    const std::string too_large = "alienbase: starship.dat: cannot write: File too large\n";
    for (long piece = 1; piece < 32; ++piece) {
        SetData(stored);
        const alien_child::Result cut =
            Run("create 5 Tog Sirius 7\nprint\nexit\n",
                [&](alien_child::Options &o) { o.file_size_limit = 64 + piece; });
        EXPECT_EQ(cut.exit_status, 0) << piece;
        EXPECT_EQ(cut.err, too_large) << piece;
        EXPECT_EQ(cut.out, prompt + ask_all + prompt + listing + prompt) << piece;
        EXPECT_EQ(data(), stored) << piece;

        const alien_child::Result next = Run("create 5 Lug Deneb 8\nprint\nexit\n");
        EXPECT_EQ(next.exit_status, 0) << piece;
        EXPECT_EQ(next.err, "") << piece;
        EXPECT_EQ(next.out, prompt + ask_all + prompt + listing + Listed(5, "Lug", "Deneb", 8) + prompt) << piece;
        EXPECT_EQ(data(), stored + Record(5, "Lug", "Deneb", 8)) << piece;
    }

    ::unlink(path().c_str());
    std::string input, expected_err, expected;
    for (int i = 1; i <= 10; ++i) {
        input += "create " + std::to_string(i) + " n" + std::to_string(i) + " s " + std::to_string(i) + "\n";
        if (i <= 3)
            expected += Record(i, ("n" + std::to_string(i)).c_str(), "s", i);
        else
            expected_err += too_large;
    }
    const alien_child::Result limited = Run(input, [](alien_child::Options &o) { o.file_size_limit = 100; });
    EXPECT_EQ(limited.exit_status, 0);
    EXPECT_EQ(limited.err, expected_err);
    EXPECT_EQ(data(), expected);
}

// Short of descriptors (a real limit, most of it taken before the start)
// the register still answers every search from the file: no record is
// overwritten, no id stored twice, and nothing needs saying. With a single
// descriptor to spare, the file's handle is all a command needs.
TEST_F(Faults, ShortOfDescriptorsNothingIsOverwritten)
{
    std::string input, expected, out = prompt;
    for (int i = 1; i <= 10; ++i) {
        const std::string n = std::to_string(i);
        input += "create " + n + " n" + n + " s " + n + "\n";
        expected += i == 2 ? Record(2, "upd", "s", 2) : Record(i, ("n" + n).c_str(), "s", i);
        out += ask_all + prompt;
    }
    input += "create 1 again s 0\nupdate 2 upd s 2\n";
    out += ask_all + prompt + "Enter ID: " + ask_fields + prompt;
    const struct {
        long limit;
        int taken;
    } cases[] = {{32, 26}, {5, 0}, {5, 1}};
    for (const auto &c : cases) {
        const std::string where = "limit " + std::to_string(c.limit) + ", " + std::to_string(c.taken) + " taken";
        SetData(""); // made beforehand: the directory needs no sync, and so no descriptor
        const alien_child::Result result = Run(input, [&](alien_child::Options &o) {
            o.descriptor_limit = c.limit;
            o.taken_descriptors = c.taken;
        });
        EXPECT_EQ(result.exit_status, 0) << where;
        EXPECT_EQ(result.err, "") << where;
        EXPECT_EQ(result.out, out) << where;
        EXPECT_EQ(data(), expected) << where;
    }
}

// A register created with one descriptor to spare: the file is closed
// before its folder is opened to sync the new entry, so both are synced and
// nothing is said (once "cannot write: Too many open files", for a record
// that was stored all the same).
TEST_F(Faults, ARegisterCreatedWithOneDescriptorToSpareIsSyncedWhole)
{
    ::unlink(path().c_str());
    const alien_child::Result result =
        Run("create 1 Zog Vega 1\nexit\n", [](alien_child::Options &o) { o.descriptor_limit = 4; });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, prompt + ask_all + prompt);
    EXPECT_EQ(data(), Record(1, "Zog", "Vega", 1));
}

TEST_F(Faults, AClosedPipeOnStandardOutputLosesOnlyTheOutput)
{
    std::string input = "create 1 Zog Vega 300\n";
    for (int i = 0; i < 2000; ++i) // far more listing than one output buffer holds
        input += "print\n";
    input += "create 2 Mog Rigel 12\nexit\n";
    const alien_child::Result result = Run(input, [](alien_child::Options &o) { o.out_to_closed_pipe = true; });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(data(), Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12));
}

// kill -9 at random moments of a session of creates and updates, many times
// within a few seconds: every whole record left is one written whole, the
// records stored before are untouched but for the session's own updates,
// and the creates that landed are the session's first ones, in order.
TEST_F(Faults, KilledAtRandomMomentsTheFileHoldsOnlyWholeRecords)
{
    constexpr int stored = 20;
    constexpr int creates = 40000;
    std::string before;
    for (int id = 1; id <= stored; ++id)
        before += Record(id, "Old", "Star", id);
    auto created = [](int i) { return Record(1000 + i, "New", std::string("S").append(std::to_string(i)).c_str(), i); };
    auto updated = [](int id) { return Record(id, "Upd", "Moved", -id); };
    std::string input;
    for (int i = 0; i < creates; ++i) {
        input += "create " + std::to_string(1000 + i) + " New S" + std::to_string(i) + " " + std::to_string(i) + "\n";
        if (i % 200 == 0) {
            const int id = i / 200 % stored + 1;
            input += "update " + std::to_string(id) + " Upd Moved " + std::to_string(-id) + "\n";
        }
    }
    input += "exit\n";
    WriteFile(dir_.file("session.txt"), input);

    std::mt19937 random(20261224);
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int runs = 0, cut_short = 0;
    while (runs < 200 && std::chrono::steady_clock::now() < stop) {
        ++runs;
        SetData(before);
        const int in = ::open(dir_.file("session.txt").c_str(), O_RDONLY | O_CLOEXEC);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(in, 0);
        ASSERT_GE(null, 0);
        testing_support::StartOptions options;
        options.in = testing_support::Stream::Descriptor(in);
        options.out = options.err = testing_support::Stream::Descriptor(null);
        testing_support::ProgramUnderTest run(ALIENBASE_PATH, dir_.path(), options);
        ::close(in);
        ::close(null);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        run.Signal(SIGKILL);
        if (run.Wait(std::chrono::steady_clock::now() + std::chrono::seconds(20)).signal == SIGKILL)
            ++cut_short;

        const std::string after = data();
        ASSERT_GE(after.size(), before.size()) << "run " << runs;
        for (int i = 0; i < stored; ++i) {
            const std::string record = after.substr(32 * static_cast<std::size_t>(i), 32);
            EXPECT_TRUE(record == before.substr(32 * static_cast<std::size_t>(i), 32) || record == updated(i + 1))
                << "run " << runs << ", stored record " << i;
        }
        for (std::size_t at = before.size(), i = 0; at + 32 <= after.size(); at += 32, ++i)
            ASSERT_EQ(after.substr(at, 32), created(static_cast<int>(i))) << "run " << runs << ", create " << i;
    }
    // The moments must mostly fall inside the session for the test to mean anything.
    EXPECT_GT(cut_short, runs / 2) << runs << " runs";
}

// A register that cannot be written can still be listed and searched;
// create and update ask what they would of a register that can, then say
// that it cannot be written and store nothing.
TEST_F(Faults, AReadOnlyRegisterIsListedButNotWritten)
{
    const std::string stored = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    const std::string listing = Listed(1, "Zog", "Vega", 300) + Listed(2, "Mog", "Rigel", 12);
    const std::string refused = "alienbase: starship.dat: cannot write: Permission denied\n";
    const struct {
        const char *input;
        std::string out;
        std::string err;
    } cases[] = {
        {"print\nexit\n", prompt + listing + prompt, ""},
        {"create 9 Tog Sirius 1\nprint\nexit\n", prompt + ask_all + prompt + listing + prompt, refused},
        // The id is stored, so the answers are asked, and the refusal comes
        // after them: the rest is read as the commands it is (once "e" was
        // taken for "exit", and the listing never came).
        {"update 1 Zug Deneb 301\nexit\n", prompt + "Enter ID: " + ask_fields + prompt, refused},
        {"update 1 e Sol 4\nprint\nexit\n", prompt + "Enter ID: " + ask_fields + prompt + listing + prompt, refused},
        // Not stored: no question, nothing to write, and only that is said.
        {"update 7 Zug Deneb 301\nexit\n", prompt + "Enter ID: " + prompt + prompt + prompt + prompt, ""},
        // The id is stored: nothing to write, nothing to say.
        {"create 2 Tog Sirius 1\nexit\n", prompt + ask_all + prompt, ""},
    };
    TempDir program_dir;
    std::string why;
    const std::string program = alien_child::StartableByNobody(ALIENBASE_PATH, program_dir, &why);
    if (program.empty())
        GTEST_SKIP() << why;
    SetData(stored);
    ASSERT_EQ(::chmod(path().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0); // no file can be made there either
    for (const auto &c : cases) {
        alien_child::Options options;
        options.input = c.input;
        options.unprivileged = true;
        const alien_child::Result result = alien_child::Run(program, dir_.path(), options);
        EXPECT_EQ(result.exit_status, 0) << c.input;
        EXPECT_EQ(result.out, c.out) << c.input;
        EXPECT_EQ(result.err, c.err) << c.input;
        EXPECT_EQ(data(), stored) << c.input;
    }
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
}

// The file's immutable flag, set while the object lives, where this user
// may set it (root, on a file system that has the flag).
class Immutable {
public:
    explicit Immutable(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        int flags = 0;
        if (fd_ >= 0 && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            set_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~Immutable()
    {
        int flags = 0;
        if (set_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    Immutable(const Immutable &) = delete;
    Immutable &operator=(const Immutable &) = delete;
    bool set() const { return set_; }

private:
    int fd_;
    bool set_ = false;
};

// An immutable register refuses even the superuser, for a reason other
// than the permissions: each refused write names that reason.
TEST_F(Faults, AWriteRefusedForAnyReasonNamesThatReason)
{
    const std::string stored = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    SetData(stored);
    const Immutable immutable(path());
    if (!immutable.set())
        GTEST_SKIP() << "this user cannot make a file immutable here";
    const alien_child::Result result = Run("create 9 Tog Sirius 1\nupdate 1 Zug Deneb 301\nprint\nexit\n");
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, prompt + ask_all + prompt + "Enter ID: " + ask_fields + prompt +
                              Listed(1, "Zog", "Vega", 300) + Listed(2, "Mog", "Rigel", 12) + prompt);
    const std::string refused = "alienbase: starship.dat: cannot write: " + std::string(std::strerror(EPERM)) + "\n";
    EXPECT_EQ(result.err, refused + refused);
    EXPECT_EQ(data(), stored);
}

// The calls of a run traced by strace -f -y, in order: each call's name and
// the file its first argument is a descriptor of.
struct Traced {
    std::string call;
    int fd;
    std::string file;
};

std::vector<Traced> ReadTrace(const std::string &path)
{
    std::vector<Traced> calls;
    std::istringstream lines(ReadFile(path));
    const std::regex call(R"(^\d+ +(\w+)\((\d+)<([^>]*)>)");
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, call))
            calls.push_back({match[1], std::stoi(match[2]), match[3]});
    return calls;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// After every write of a record, the data file is synced before the program
// writes any output (on standard error too, with errors_too) or reads any
// input; every record is synced before exit.
void ExpectEachRecordSyncedBeforeOutputOrInput(const std::vector<Traced> &calls, int *records, int *syncs,
                                               bool errors_too = false)
{
    *records = *syncs = 0;
    bool unsynced = false;
    for (const Traced &c : calls) {
        const bool data_file = EndsWith(c.file, "/starship.dat");
        // An append is a write in append mode, a rewrite a pwrite.
        if ((c.call == "pwrite64" || c.call == "write") && data_file) {
            ++*records;
            unsynced = true;
        } else if (c.call == "fdatasync" && data_file) {
            ++*syncs;
            unsynced = false;
        } else if ((c.call == "write" && (c.fd == 1 || (errors_too && c.fd == 2))) ||
                   (c.call == "read" && c.fd == 0)) {
            EXPECT_FALSE(unsynced) << c.call << " on descriptor " << c.fd << " before the record was synced";
        }
    }
    EXPECT_FALSE(unsynced) << "a record was never synced";
}

const char *const trace_calls = "trace=read,write,pwrite64,fdatasync,fsync";
// The leak checker of a sanitized build cannot run under a tracer.
const char *const no_leak_check = "ASAN_OPTIONS=detect_leaks=0";

TEST_F(Faults, APipedSessionSyncsItsRecordsOnceItsInputRunsDry)
{
    NEED_STRACE();
    const std::string trace = dir_.file(".trace");
    const alien_child::Result result =
        Run("create 1 Zog Vega 300\ncreate 2 Mog Rigel 12\nupdate 1 Zug Deneb 301\nexit\n",
            [&](alien_child::Options &o) {
                o.wrapper = {"strace", "-f", "-y", "-E", no_leak_check, "-o", trace, "-e", trace_calls};
            });
    EXPECT_EQ(result.exit_status, 0);
    const std::vector<Traced> calls = ReadTrace(trace);
    int records = 0, syncs = 0;
    ExpectEachRecordSyncedBeforeOutputOrInput(calls, &records, &syncs);
    EXPECT_EQ(records, 3);
    EXPECT_EQ(syncs, 1);
    // The file was created by this run: its directory entry is synced too.
    const bool directory_synced = std::any_of(calls.begin(), calls.end(), [&](const Traced &c) {
        return c.call == "fsync" && c.file == dir_.path();
    });
    EXPECT_TRUE(directory_synced);
    EXPECT_EQ(data(), Record(1, "Zug", "Deneb", 301) + Record(2, "Mog", "Rigel", 12));
}

// A data file created through a link to a missing file is a new directory
// entry all the same, in the link target's directory (here the working
// one): that directory is synced with the first record.
TEST_F(Faults, ARegisterCreatedThroughADanglingLinkHasItsDirectorySynced)
{
    NEED_STRACE();
    ASSERT_EQ(::symlink("elsewhere.dat", path().c_str()), 0);
    const std::string trace = dir_.file(".trace");
    const alien_child::Result result = Run("create 1 Zog Vega 300\nexit\n", [&](alien_child::Options &o) {
        o.wrapper = {"strace", "-f", "-y", "-E", no_leak_check, "-o", trace, "-e", trace_calls};
    });
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir_.file("elsewhere.dat")), Record(1, "Zog", "Vega", 300));
    const std::vector<Traced> calls = ReadTrace(trace);
    const bool directory_synced = std::any_of(calls.begin(), calls.end(), [&](const Traced &c) {
        return c.call == "fsync" && c.file == dir_.path();
    });
    EXPECT_TRUE(directory_synced);
}

// A script that runs the program under strace, writing the trace to `trace`:
// for the runners that start a program without a wrapper.
std::string TracedScript(const std::string &trace)
{
    const std::string script = trace + ".sh";
    WriteFile(script, std::string("#!/bin/sh\nexec strace -f -y -E ") + no_leak_check + " -o " + trace + " -e " +
                          trace_calls + " " ALIENBASE_PATH "\n");
    EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
    return script;
}

TEST_F(Faults, ASessionThatWaitsSyncsEachRecordBeforeTheNextPrompt)
{
    NEED_STRACE();
    const std::string trace = dir_.file(".trace");
    const std::string script = TracedScript(trace);
    SetData(Record(1, "Zog", "Vega", 300));
    {
        Session session(script, dir_.path());
        ASSERT_TRUE(session.WaitFor(prompt));
        session.Send("create 2 Mog Rigel 12\n");
        ASSERT_TRUE(session.WaitFor(ask_all + prompt));
        session.Send("update 1 Zug Deneb 301\n");
        // The whole output so far: its end alone is the create's as well.
        ASSERT_TRUE(session.WaitFor(prompt + ask_all + prompt + "Enter ID: " + ask_fields + prompt));
        session.Send("exit\n");
        EXPECT_EQ(session.Finish(), 0);
    }
    int records = 0, syncs = 0;
    ExpectEachRecordSyncedBeforeOutputOrInput(ReadTrace(trace), &records, &syncs);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(syncs, 2);
    EXPECT_EQ(data(), Record(1, "Zug", "Deneb", 301) + Record(2, "Mog", "Rigel", 12));
}

// At a terminal, output written out before a wait is not the only output:
// a notice writes out what is buffered, and so does a full buffer. Each
// waits for the sync of the record before it. Typed at once, the second
// create of the same id says so at once, and a listing of a register longer
// than the output buffer follows the third create.
TEST_F(Faults, AtATerminalEveryWriteOutFollowsTheSync)
{
    NEED_STRACE();
    const std::string trace = dir_.file(".trace");
    const std::string script = TracedScript(trace);
    std::string stored;
    for (int id = 10; id < 3010; ++id) // about 150 KB of listing
        stored += Record(id, "Zog", "Vega", id);
    SetData(stored);
    {
        testing_support::TerminalSession session(script, dir_.path());
        ASSERT_TRUE(session.WaitForOutput(prompt));
        session.Type("create 2 Mog Rigel 12 create 2 Dup Vega 1\n");
        ASSERT_TRUE(session.WaitForError("alienbase: ID 2 is already stored; nothing will be written\n"));
        ASSERT_TRUE(session.WaitForOutput(ask_all + prompt));
        session.Type("create 3 Tog Sirius 1 print\n");
        ASSERT_TRUE(session.WaitForOutput(Listed(3, "Tog", "Sirius", 1) + prompt));
        session.Type("exit\n");
        EXPECT_EQ(session.Finish(), 0);
    }
    int records = 0, syncs = 0;
    ExpectEachRecordSyncedBeforeOutputOrInput(ReadTrace(trace), &records, &syncs, true);
    EXPECT_EQ(records, 2);
    EXPECT_EQ(data(), stored + Record(2, "Mog", "Rigel", 12) + Record(3, "Tog", "Sirius", 1));
}

} // namespace
