// What a command of the built alienbase comes to when the register cannot
// be had as it needs it: the file locked by another process, removed,
// read-only, short of descriptors, of file size or of memory. The questions
// asked depend only on what the file holds; what is said tells what was
// done; nothing waits at a terminal for a lock.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "alienbase_child.h"
#include "program_under_test.h"
#include "register_bytes.h"
#include "register_settings.h"
#include "run_on_terminal.h"
#include "run_program.h"

// The address and thread sanitizers reserve far more address space than
// any limit the memory tests set.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define UNDER_SANITIZER 1
#endif
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using register_bytes::ask_all;
using register_bytes::ask_fields;
using register_bytes::Ids;
using register_bytes::Listed;
using register_bytes::prompt;
using register_bytes::Record;
using testing_support::FileExists;
using testing_support::ProgramUnderTest;
using testing_support::ReadFile;
using testing_support::StartOptions;
using testing_support::Stream;
using testing_support::TempDir;
using testing_support::TerminalSession;
using testing_support::WriteFile;

const char *const data_file = "starship.dat";
const std::string no_command = " is not a command; the commands are print, create, update and exit";

struct Piped {
    std::string out, err;
    int status = -1;
    int signal = 0;
};

// Runs the built alienbase in dir on `input` (a file, all there from the
// start) under the given limits.
Piped RunPiped(const TempDir &dir, const std::string &input, const std::vector<testing_support::Limit> &limits = {},
               std::chrono::seconds timeout = 60s)
{
    WriteFile(dir.file(".stdin"), input);
    const int in = ::open(dir.file(".stdin").c_str(), O_RDONLY | O_CLOEXEC);
    testing_support::Check(in >= 0, "open");
    StartOptions options;
    options.in = Stream::Descriptor(in);
    options.limits = limits;
    ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
    ::close(in);
    const testing_support::Exit ended = run.Finish(Clock::now() + timeout);
    ::unlink(dir.file(".stdin").c_str());
    return {run.out(), run.err(), ended.status, ended.signal};
}

std::string Lines(const std::vector<std::string> &notices)
{
    std::string text;
    for (const std::string &notice : notices)
        text += "alienbase: " + notice + "\n";
    return text;
}

// At a terminal, a create's id is looked up as soon as it is typed, to
// tell at once that nothing will be written. With the lock held by another
// process the look-up says nothing and the name is asked at once; the
// create's own search, once the holder lets go, tells what it finds.
TEST(EarlyLookup, WithTheLockBusyTheNameIsAskedAtOnce)
{
    const std::string zog = Record(5, "Zog", "Vega", 300), mog = Record(7, "Mog", "Rigel", 12);
    const struct {
        const char *what;
        int id;
        std::string data_after;
        std::string errors;
    } cases[] = {
        {"an id not stored", 7, zog + mog, ""},
        {"an id stored", 5, zog, Lines({"ID 5 is already stored; nothing was written"})},
    };
    for (const auto &c : cases) {
        register_bytes::LockedRegister locked(zog, LOCK_EX);
        ASSERT_TRUE(locked.lock.held());
        TerminalSession session(ALIENBASE_PATH, locked.dir.path());
        ASSERT_TRUE(session.WaitForOutput(prompt)) << c.what;
        session.Type("create " + std::to_string(c.id) + "\n");
        // At once, that is well within the lock's wait of 10 s.
        EXPECT_TRUE(session.WaitForOutput("Enter ID: Enter name: ", 4s)) << c.what << ": the name was not asked at once";
        // The answers typed ahead; the holder lets go well before the wait
        // would be announced (at 1 s).
        session.Type("Mog Rigel 12\n");
        std::this_thread::sleep_for(300ms);
        locked.lock.Release();
        ASSERT_TRUE(session.WaitForOutput(ask_all + prompt, 20s)) << c.what;
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
        EXPECT_EQ(session.error(), c.errors) << c.what;
        EXPECT_EQ(ReadFile(locked.path), c.data_after) << c.what;
    }
}

// The register removed while the lock is held (a tool replacing it): the
// look-up creates no file, then or after the holder lets go.
TEST(EarlyLookup, ARemovedRegisterIsNotCreatedByTheLookup)
{
    register_bytes::LockedRegister locked(Record(5, "Zog", "Vega", 300), LOCK_EX);
    ASSERT_TRUE(locked.lock.held());
    const std::string &path = locked.path;
    TerminalSession session(ALIENBASE_PATH, locked.dir.path());
    ASSERT_TRUE(session.WaitForOutput(prompt));
    session.Type("create 7\n");
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    locked.lock.Release();
    EXPECT_TRUE(session.WaitForOutput("Enter ID: Enter name: ", 15s));
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(FileExists(path)) << "the look-up created the register";
    // Input ends at the name: the create is not made.
    session.TypeEndOfInput();
    EXPECT_EQ(session.Finish(), 0);
    EXPECT_FALSE(FileExists(path));
}

// The program run as the user nobody, for whom file modes hold (the tests
// run as root): skipped where nobody cannot start it.
class AsNobody : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        program_ = alien_child::StartableByNobody(ALIENBASE_PATH, program_dir_, &why);
        if (program_.empty())
            GTEST_SKIP() << why;
    }
    alien_child::Result Run(const TempDir &dir, const std::string &input) const
    {
        alien_child::Options options;
        options.input = input;
        options.unprivileged = true;
        return alien_child::Run(program_, dir.path(), options);
    }

private:
    TempDir program_dir_;
    std::string program_;
};

// A register the user may only read: an update of a stored id asks all its
// questions, as a create does, and then says it cannot write, so that the
// answers are never read as commands (the name `e` as exit).
TEST_F(AsNobody, AnUpdateOfAReadOnlyRegisterAsksEveryQuestionThenRefuses)
{
    TempDir dir;
    const std::string path = dir.file(data_file);
    const std::string stored = Record(1, "Zog", "Vega", 300);
    const std::string listing = prompt + Listed(1, "Zog", "Vega", 300) + prompt;
    const struct {
        const char *input;
        std::string out;
    } cases[] = {
        {"update 1 e Sol 4\nprint\nexit\n", prompt + "Enter ID: " + ask_fields + listing},
        {"create 2 e Sol 4\nprint\nexit\n", prompt + ask_all + listing},
    };
    WriteFile(path, stored);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0); // no file can be made there either
    for (const auto &c : cases) {
        const alien_child::Result result = Run(dir, c.input);
        EXPECT_EQ(result.exit_status, 1) << c.input; // not stored, for a reason of the system
        EXPECT_EQ(result.out, c.out) << c.input;
        EXPECT_NE(result.err.find("Permission denied"), std::string::npos) << c.input << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.input << ": " << result.err;
        EXPECT_EQ(ReadFile(path), stored) << c.input;
    }
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
}

// The lock held by another process for longer than the wait allows: the
// shipped program gives up after its default wait, once, having asked every
// question of the create, and the answers are never read as commands (the
// name `e` as exit). What a command does when it gives up is shown with a
// wait of 200 ms by the in-process tests (HeldLock); only the default wait
// needs the built program, and it costs one wait (10 s: slow).
TEST(LockWaitGivenUp, TheShippedProgramGivesUpAfterItsDefaultWait)
{
    const auto wait = std::chrono::milliseconds(RegisterSettings{}.lock_wait_ms);
    register_bytes::LockedRegister locked(Record(1, "Zog", "Vega", 300), LOCK_EX);
    ASSERT_TRUE(locked.lock.held());
    ProgramUnderTest session(ALIENBASE_PATH, locked.dir.path(), StartOptions{});
    ASSERT_TRUE(session.Send("create 2 e Sol 4\n"));
    const auto deadline = session.started() + 3 * wait;
    while (session.err().empty() && session.running() && Clock::now() < deadline)
        session.ReadSome(deadline);
    const auto waited = Clock::now() - session.started();
    EXPECT_NE(session.err().find("Resource temporarily unavailable"), std::string::npos) << session.err();
    EXPECT_EQ(std::count(session.err().begin(), session.err().end(), '\n'), 1) << session.err();
    EXPECT_GE(waited, wait);
    EXPECT_LT(waited, 2 * wait) << "waited more than once";
    // Let go once the create gave up; the listing after it goes ahead.
    locked.lock.Release();
    session.Send("print\nexit\n");
    session.CloseInput();
    EXPECT_EQ(session.Finish(Clock::now() + 30s).status, 1); // the create was not stored
    EXPECT_EQ(session.out(), prompt + ask_all + prompt + Listed(1, "Zog", "Vega", 300) + prompt);
    EXPECT_EQ(ReadFile(locked.path), locked.stored);
}

// The record is written, but the folder's sync cannot open "." (the new
// register's name is synced through its folder): the create says the
// record is stored and could not be synced, and why; not that it could not
// be written. must_say: the sync has no way left, so it must be told.
void ExpectToldAsStoredNotSynced(const char *what, const std::string &err, const char *reason, bool must_say)
{
    EXPECT_EQ(err.find("cannot write"), std::string::npos) << what << ": " << err;
    EXPECT_TRUE(!must_say || !err.empty()) << what;
    if (!err.empty()) {
        EXPECT_NE(err.find("stored"), std::string::npos) << what << ": " << err;
        EXPECT_NE(err.find("could not be synced"), std::string::npos) << what << ": " << err;
        EXPECT_NE(err.find(reason), std::string::npos) << what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << what << ": " << err;
    }
}

const std::string zog_created = "create 1 Zog Vega 300\nexit\n";

// Short of descriptors (four, a new register) the program may find a way
// to sync, and then says nothing.
TEST(SyncFailed, ShortOfDescriptorsARecordWrittenIsToldAsStored)
{
    TempDir dir;
    const Piped run = RunPiped(dir, zog_created, {{RLIMIT_NOFILE, 4}});
    EXPECT_EQ(run.status, run.err.empty() ? 0 : 1); // a sync that failed is a store that failed
    EXPECT_EQ(run.out, prompt + ask_all + prompt);
    EXPECT_EQ(ReadFile(dir.file(data_file)), Record(1, "Zog", "Vega", 300));
    ExpectToldAsStoredNotSynced("four descriptors", run.err, "Too many open files", false);
}

// In a folder its user may write and enter but not read, no way is left.
TEST_F(AsNobody, InAFolderItCannotReadARecordWrittenIsToldAsStoredNotSynced)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
    const alien_child::Result run = Run(dir, zog_created);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, prompt + ask_all + prompt);
    EXPECT_EQ(ReadFile(dir.file(data_file)), Record(1, "Zog", "Vega", 300));
    ExpectToldAsStoredNotSynced("a folder its user cannot read", run.err, "Permission denied", true);
}

// After the create that made the register, the commands that follow open
// it as any other: one descriptor each, let go, so that under a limit of
// five descriptors every create of a session fed one at a time goes in.
TEST(Descriptors, AfterTheRegisterIsCreatedTheNextOpensNeedNoMore)
{
    TempDir dir;
    StartOptions options;
    options.limits = {{RLIMIT_NOFILE, 5}};
    ProgramUnderTest session(ALIENBASE_PATH, dir.path(), options);
    std::string expected = prompt, data;
    auto wait_for = [&](const std::string &text) {
        const auto deadline = Clock::now() + 20s;
        while (session.out() != text && Clock::now() < deadline && session.ReadSome(deadline)) {
        }
        return session.out() == text;
    };
    ASSERT_TRUE(wait_for(expected));
    for (int id = 1; id <= 4; ++id) {
        ASSERT_TRUE(session.Send("create " + std::to_string(id) + " Zog Vega " + std::to_string(id) + "\n"));
        expected += ask_all + prompt;
        ASSERT_TRUE(wait_for(expected)) << "create " << id;
        data += Record(id, "Zog", "Vega", id);
    }
    session.CloseInput();
    EXPECT_EQ(session.Finish(Clock::now() + 20s).status, 0);
    EXPECT_EQ(session.err(), "");
    EXPECT_EQ(ReadFile(dir.file(data_file)), data);
}

// An append refused before it wrote a byte (the file-size limit is the
// file's size): the file keeps its bytes and its times, as nothing was
// done to it.
TEST(FailedAppend, OneThatWroteNothingLeavesTheFileAndItsTimesAlone)
{
    TempDir dir;
    const std::string path = dir.file(data_file);
    const std::string stored = register_bytes::Register(3);
    WriteFile(path, stored);
    const timespec long_ago[2] = {{978307200, 0}, {978307200, 0}}; // 2001-01-01
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::this_thread::sleep_for(20ms); // so that a change of time would show
    const Piped run = RunPiped(dir, "create 9 Zog Vega 300\nexit\n", {{RLIMIT_FSIZE, stored.size()}});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(path), stored);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// The smallest address-space limit, in steps of 4 MiB, under which the
// program starts and ends; 0 when none up to 1 GiB does.
rlim_t SmallestAddressSpace(const TempDir &dir)
{
    for (rlim_t mib = 4; mib <= 1024; mib += 4)
        if (RunPiped(dir, "exit\n", {{RLIMIT_AS, mib << 20}}).status == 0)
            return mib << 20;
    return 0;
}

// A long piped session under a limit of address space 32 MiB above what
// the program needs to start: what its searches keep stays within it, and
// its resident size within a few MiB of an idle run's.
TEST(Memory, ALongSessionStaysWithinAnAddressSpaceLimit)
{
#ifdef UNDER_SANITIZER
    GTEST_SKIP() << "a sanitizer reserves far more address space than any limit here";
#endif
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "the emulator's own address space is counted under the limit";
    TempDir dir;
    const rlim_t base = SmallestAddressSpace(dir);
    ASSERT_GT(base, 0u);
    constexpr int creates = 20000;
    std::string input, data;
    for (int id = 1; id <= creates; ++id) {
        input += "create " + std::to_string(id) + " Zog Vega " + std::to_string(id) + "\n";
        if (id % 1000 == 0)
            input += "update " + std::to_string(id / 1000) + " Mog Rigel 1\n";
    }
    // The largest resident size of a process this test waited for: so far
    // the start-up probes', then the session's.
    rusage idle {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &idle), 0);
    const Piped run = RunPiped(dir, input + "exit\n", {{RLIMIT_AS, base + (rlim_t{32} << 20)}});
    rusage session {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &session), 0);
    // A few bytes a record, not a limit filled (in KiB).
    EXPECT_LT(session.ru_maxrss - idle.ru_maxrss, 8 * 1024);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::vector<int> ids = Ids(ReadFile(dir.file(data_file)));
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(creates));
    for (int i = 0; i < creates; ++i)
        ASSERT_EQ(ids[static_cast<std::size_t>(i)], i + 1);
}

// A register of 1,000,000 records under a limit of address space that
// leaves no room for an index of its ids (12 bytes a record at the least):
// a session of creates searches the file instead, and every create is
// stored once.
TEST(LargeRegister, NoRoomForTheIdIndexTheSessionReadsTheFile)
{
#ifdef UNDER_SANITIZER
    GTEST_SKIP() << "a sanitizer reserves far more address space than any limit here";
#endif
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "the emulator's own address space is counted under the limit";
    constexpr int records = 1000000, creates = 30;
    TempDir dir;
    const rlim_t base = SmallestAddressSpace(dir);
    ASSERT_GT(base, 0u);
    const std::string stored = register_bytes::Register(records);
    WriteFile(dir.file(data_file), stored);
    std::string input, appended;
    for (int i = 1; i <= creates; ++i) {
        input += "create " + std::to_string(records + i) + " New Star " + std::to_string(i) + "\n";
        // An id stored long ago, whose create stores nothing.
        input += "create " + std::to_string(i * 1000) + " Dup Star 0\n";
        appended += Record(records + i, "New", "Star", i);
    }
    const Piped run = RunPiped(dir, input + "exit\n", {{RLIMIT_AS, base + (rlim_t{4} << 20)}}, 120s);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string data = ReadFile(dir.file(data_file));
    ASSERT_EQ(data.size(), stored.size() + appended.size());
    EXPECT_TRUE(data.compare(0, stored.size(), stored) == 0);
    EXPECT_EQ(data.substr(stored.size()), appended);
}

// At a terminal: notices about names, and a word that begins with a NUL
// byte, which would match every command as an empty string.
TEST(AtATerminal, NoticesOfNamesAndWords)
{
    const struct {
        const char *what;
        std::string typed;
        std::vector<std::string> notices;
        bool listed; // the input lists a stored record
    } cases[] = {
        {"a name cut after two bytes of a three-byte character", "create 5 abcde\xe2\x82\xacx Vega 1\n",
         {"name stored as 'abcde?' (7 bytes at most; its last character is cut in the middle, shown as '?')"},
         false},
        {"a name cut after one byte of a three-byte character", "create 5 abcdef\xe2\x82\xac Vega 1\n",
         {"name stored as 'abcdef?' (7 bytes at most; its last character is cut in the middle, shown as '?')"},
         false},
        {"a name cut after a create was refused", "create 5 Zog Vega 1\ncreate 5 Zog Vega 2\ncreate 6 Longername Vega 3\n",
         {"ID 5 is already stored; nothing will be written", "name stored as 'Longern' (7 bytes at most)"}, false},
        {"an update's name cut after a create was refused",
         "create 5 Zog Vega 1\ncreate 5 Zog Vega 2\nupdate 5 Longername Vega 3\n",
         {"ID 5 is already stored; nothing will be written", "name stored as 'Longern' (7 bytes at most)"}, false},
        {"a word beginning with a NUL byte", std::string("create 5 Zog Vega 1\n\0print\n", 27),
         {"'?print'" + no_command}, false},
        {"the same word without it", "create 5 Zog Vega 1\nprint\n", {}, true},
    };
    for (const auto &c : cases) {
        TempDir dir;
        TerminalSession session(ALIENBASE_PATH, dir.path());
        session.Type(c.typed);
        session.TypeEndOfInput();
        EXPECT_EQ(session.Finish(), 0) << c.what;
        EXPECT_EQ(session.error(), Lines(c.notices)) << c.what;
        EXPECT_EQ(session.output().find("ID : 5") != std::string::npos, c.listed) << c.what;
    }
}

} // namespace
