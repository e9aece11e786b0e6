// alienbase against faults the kernel really gives: data files that are no
// register, closed standard descriptors, a file-size limit, a reader that
// went away, and kill -9 in the middle of a write-heavy session. Each run
// must end with one line for what failed, no record lost or changed that the
// session did not change, and status 1 exactly when a create or update that
// the input asked for was not stored for a reason of the system.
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
#include "register_bytes.h"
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
        EXPECT_EQ(result.exit_status, 1) << what;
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
    EXPECT_EQ(result.exit_status, 1); // the create was refused its room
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
        EXPECT_EQ(cut.exit_status, 1) << piece;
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
    EXPECT_EQ(limited.exit_status, 1);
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
    // A write refused by the file's mode is a store that failed (status
    // 1); an id not stored, or stored already, is the input's (status 0).
    const struct {
        const char *input;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"print\nexit\n", prompt + listing + prompt, "", 0},
        {"create 9 Tog Sirius 1\nprint\nexit\n", prompt + ask_all + prompt + listing + prompt, refused, 1},
        // The id is stored, so the answers are asked, and the refusal comes
        // after them: the rest is read as the commands it is (once "e" was
        // taken for "exit", and the listing never came).
        {"update 1 Zug Deneb 301\nexit\n", prompt + "Enter ID: " + ask_fields + prompt, refused, 1},
        {"update 1 e Sol 4\nprint\nexit\n", prompt + "Enter ID: " + ask_fields + prompt + listing + prompt, refused,
         1},
        // Not stored: no question, nothing to write, and only that is said.
        {"update 7 Zug Deneb 301\nexit\n", prompt + "Enter ID: " + prompt + prompt + prompt + prompt, "", 0},
        // The id is stored: nothing to write, nothing to say.
        {"create 2 Tog Sirius 1\nexit\n", prompt + ask_all + prompt, "", 0},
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
        EXPECT_EQ(result.exit_status, c.status) << c.input;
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
    EXPECT_EQ(result.exit_status, 1);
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

// In a folder shared as /tmp is (root's, 1777), the name may be a link that
// another user planted. It is followed only when it is the user's own,
// root's, or the folder owner's; nothing is ever created through a link; a
// link not followed is said on standard error, and a store it kept from
// being made gives status 1. Links of the user nobody (65534), run as root
// and as nobody.
TEST_F(Faults, OnlyTrustedLinksAreFollowedAndNothingIsCreatedThroughOne)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    constexpr uid_t nobody = 65534;
    TempDir program_dir;
    std::string why;
    const std::string as_nobody = alien_child::StartableByNobody(ALIENBASE_PATH, program_dir, &why);
    ASSERT_EQ(::chmod(dir_.path().c_str(), 01777), 0);
    const std::string notes = "nineteen bytes long"; // a "torn tail" if it were read as a register
    const std::string stored = Record(1, "Zog", "Vega", 300);
    const std::string six = Record(6, "Tog", "Sirius", 1);
    const std::string not_followed = "alienbase: starship.dat: is a link of another user; not followed\n";
    const std::string no_file = "alienbase: starship.dat: is a link to no file; nothing is created through a link\n";
    const std::string create_print = "create 6 Tog Sirius 1\nprint\nexit\n";
    const struct {
        const char *what;
        const char *target;
        uid_t owner;    // of the link
        bool by_nobody; // the program run as nobody
        std::string err;
        int status;
        std::string target_after; // "" for a target that must not exist
    } cases[] = {
        {"nobody's link to a text file", "notes.txt", nobody, false, not_followed + not_followed, 1, notes},
        {"nobody's link to nowhere", "made.dat", nobody, false, not_followed + not_followed, 1, ""},
        {"root's link to nowhere", "made.dat", 0, false, no_file + no_file, 1, ""},
        {"root's link to a register", "kept.dat", 0, false, "", 0, stored + six},
        {"the user's own link, run as nobody", "kept.dat", nobody, true, "", 0, stored + six},
        {"the folder owner's link, run as nobody", "kept.dat", 0, true, "", 0, stored + six},
        {"root's link to nowhere, run as nobody", "made.dat", 0, true, no_file + no_file, 1, ""},
    };
    bool skipped = false;
    for (const auto &c : cases) {
        if (c.by_nobody && as_nobody.empty()) {
            skipped = true;
            continue;
        }
        WriteFile(dir_.file("notes.txt"), notes);
        WriteFile(dir_.file("kept.dat"), stored);
        ASSERT_EQ(::chmod(dir_.file("kept.dat").c_str(), 0666), 0);
        ::unlink(dir_.file("made.dat").c_str());
        ASSERT_EQ(::symlink(c.target, path().c_str()), 0) << c.what;
        ASSERT_EQ(::lchown(path().c_str(), c.owner, c.owner), 0) << c.what;
        alien_child::Options options;
        options.input = create_print;
        options.unprivileged = c.by_nobody;
        const alien_child::Result result =
            alien_child::Run(c.by_nobody ? as_nobody : std::string(ALIENBASE_PATH), dir_.path(), options);
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(result.exit_status, c.status) << c.what;
        const std::string listed = c.status == 0 ? Listed(1, "Zog", "Vega", 300) + Listed(6, "Tog", "Sirius", 1) : "";
        EXPECT_EQ(result.out, prompt + ask_all + prompt + listed + prompt) << c.what;
        const std::string target = dir_.file(c.target);
        if (c.target_after.empty())
            EXPECT_FALSE(testing_support::FileExists(target)) << c.what;
        else
            EXPECT_EQ(ReadFile(target), c.target_after) << c.what;
        ASSERT_EQ(::unlink(path().c_str()), 0);
    }
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0700), 0);
    if (skipped)
        GTEST_SKIP() << "the cases run as nobody: " << why;
}

// Standard output closed, and /dev/null unopenable in a mount namespace of
// the program's own (read-only there), so that nothing can take descriptor
// 1 at the start: the register is still opened above the standard
// descriptors, and a listing longer than the output buffer never reaches it.
TEST_F(Faults, TheRegisterIsNeverAStandardDescriptor)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "the emulator's own files take the descriptors the program finds closed";
    testing_support::StartOptions probe;
    probe.arguments = {"--mount", "--propagation", "private", "true"};
    probe.built_for_target = false;
    probe.may_fail_to_start = true;
    testing_support::ProgramUnderTest unshare("unshare", "/", probe);
    if (unshare.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(20)).status != 0)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount)";
    const std::string stored = register_bytes::Register(20000); // a listing of 1.2 MB, more than the output buffer
    SetData(stored);
    const std::string null_file = dir_.file(".null");
    WriteFile(null_file, "");
    const alien_child::Result result = Run("create 30000 Tog Sirius 1\nprint\nexit\n", [&](alien_child::Options &o) {
        o.wrapper = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                     "mount --bind \"$0\" /dev/null && mount -o remount,ro,bind /dev/null && exec \"$@\" >&-",
                     null_file};
    });
    EXPECT_EQ(result.err, "alienbase: write error: Bad file descriptor\n");
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(data() == stored + Record(30000, "Tog", "Sirius", 1)) << data().size() << " bytes";
}

// A piped session's output is written out when its buffer fills, long before
// input runs dry: each write-out follows the sync of every record stored
// before it. 800 creates fill 64 KiB of prompts; a create followed by a
// listing longer than the buffer has the listing's first part written out
// while the session goes on; a line on standard error about a later create
// follows the sync of the one before.
TEST_F(Faults, APipedSessionWritesNothingOutBeforeTheRecordsItFollowsAreSynced)
{
    NEED_STRACE();
    std::string burst;
    for (int id = 1; id <= 800; ++id)
        burst += "create " + std::to_string(id) + " Zog Vega " + std::to_string(id) + "\n";
    const struct {
        const char *what;
        std::string before;
        std::string input;
        int records;
        long size_limit; // -1 for none
        std::string err;
    } cases[] = {
        {"800 creates", "", burst + "exit\n", 800, -1, ""},
        {"a create, then a listing of 1.2 MB", register_bytes::Register(20000),
         "create 30000 Tog Sirius 1\nprint\nexit\n", 1, -1, ""},
        // The refused write is traced as a write too.
        {"a create, then one refused its room", "", "create 1 Zog Vega 1\ncreate 2 Mog Rigel 2\nexit\n", 2, 32,
         "alienbase: starship.dat: cannot write: File too large\n"},
    };
    for (const auto &c : cases) {
        ::unlink(path().c_str());
        if (!c.before.empty())
            SetData(c.before);
        const std::string trace = dir_.file(".trace");
        const alien_child::Result result = Run(c.input, [&](alien_child::Options &o) {
            o.wrapper = {"strace", "-f", "-y", "-E", no_leak_check, "-o", trace, "-e", trace_calls};
            // Set beneath strace, whose trace the limit would cut short.
            if (c.size_limit >= 0)
                o.wrapper.insert(o.wrapper.end(), {"prlimit", "--fsize=" + std::to_string(c.size_limit), "--"});
        });
        EXPECT_EQ(result.exit_status, c.err.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        int records = 0, syncs = 0;
        ExpectEachRecordSyncedBeforeOutputOrInput(ReadTrace(trace), &records, &syncs, true);
        EXPECT_EQ(records, c.records) << c.what;
        EXPECT_GE(syncs, 1) << c.what;
    }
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
