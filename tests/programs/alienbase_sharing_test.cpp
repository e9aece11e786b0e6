// The built alienbase beside other processes on one register: a session
// whose output nobody reads holds no one up, listings in a loop do not
// starve a writer, programs that write the file without the lock lose
// nothing of their own and take nothing of the session's, and a command
// holds the lock from its search to its write.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.h"
#include "register_bytes.h"
#include "run_program.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using register_bytes::ask_all;
using register_bytes::Ids;
using register_bytes::prompt;
using register_bytes::Record;
using testing_support::Pipe;
using testing_support::ProgramUnderTest;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::StartOptions;
using testing_support::Stream;
using testing_support::TempDir;
using testing_support::WriteFile;

const char *const data_file = "starship.dat";

std::string CreateLine(int id, const std::string &name, int age)
{
    return "create " + std::to_string(id) + " " + name + " Star " + std::to_string(age) + "\n";
}

// How many times each id is in the file.
std::map<int, int> Counts(const std::string &bytes)
{
    std::map<int, int> counts;
    for (const int id : Ids(bytes))
        ++counts[id];
    return counts;
}

// True once the program has ended (it is left to be reaped by Wait).
bool Ended(const ProgramUnderTest &program)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(program.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == program.pid();
}

// Waits until the pipe is full (nobody reads it and the writer is blocked),
// or the deadline passes; false then.
bool WaitUntilFull(int read_end, Clock::time_point deadline)
{
    const int capacity = ::fcntl(read_end, F_GETPIPE_SZ);
    int last = -1;
    auto steady_since = Clock::now();
    while (Clock::now() < deadline) {
        int held = 0;
        testing_support::Check(::ioctl(read_end, FIONREAD, &held) == 0, "FIONREAD");
        if (held != last) {
            last = held;
            steady_since = Clock::now();
        } else if (held + 4096 >= capacity && Clock::now() - steady_since >= 200ms) {
            return true;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Reads the pipe until its writer closes it; what it held.
std::string Drain(int read_end, Clock::time_point deadline)
{
    std::string text;
    char buffer[65536];
    while (Clock::now() < deadline) {
        pollfd p{read_end, POLLIN, 0};
        if (::poll(&p, 1, testing_support::MillisecondsLeft(deadline)) <= 0)
            break;
        const ssize_t got = ::read(read_end, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// A session whose standard output is a pipe nobody reads, blocked once the
// pipe is full: in the middle of a listing, or of a run of creates. Another
// session's create beside it is stored at once, as if the blocked session
// were not there.
TEST(BlockedOutput, AnotherSessionsCreateDoesNotWait)
{
    const struct {
        const char *what;
        int stored;        // records in the register beforehand, ids 1 onwards
        std::string input; // what the blocked session reads, all at once
        int creates;       // records its input creates
    } cases[] = {
        {"a listing of 5,000 records", 5000, "print\n", 0},
        {"a run of 1,500 creates", 0,
         [] {
             std::string input;
             for (int id = 1; id <= 1500; ++id)
                 input += CreateLine(id, "Blk", id);
             return input;
         }(),
         1500},
    };
    for (const auto &c : cases) {
        TempDir dir;
        WriteFile(dir.file(data_file), register_bytes::Register(c.stored));
        Pipe in, out;
        StartOptions options;
        options.in = Stream::Descriptor(in.read_end);
        options.out = Stream::Descriptor(out.write_end);
        ProgramUnderTest blocked(ALIENBASE_PATH, dir.path(), options);
        testing_support::CloseFd(in.read_end);
        testing_support::CloseFd(out.write_end);
        ASSERT_LT(c.input.size(), 60000u) << "the input must fit in the pipe";
        ASSERT_EQ(::write(in.write_end, c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ASSERT_TRUE(WaitUntilFull(out.read_end, Clock::now() + 20s)) << c.what << ": its output never filled the pipe";

        const auto start = Clock::now();
        const RunResult other = RunProgram(ALIENBASE_PATH, dir.path(), "create 999999 Zog Vega 1\nexit\n", 30s);
        const auto waited = Clock::now() - start;
        EXPECT_EQ(other.err, "") << c.what;
        EXPECT_EQ(other.exit_status, 0) << c.what;
        EXPECT_EQ(other.out, prompt + ask_all + prompt) << c.what;
        // Its goal is 50 ms; the margin is for a loaded machine. Held up
        // by the blocked session, it waits 10 s and gives up.
        EXPECT_LT(waited, 3s) << c.what << ": the create waited "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";

        // The blocked session, read at last, ends as it would have.
        const std::string exit_line = "exit\n";
        ASSERT_EQ(::write(in.write_end, exit_line.data(), exit_line.size()), 5);
        testing_support::CloseFd(in.write_end);
        const std::string printed = Drain(out.read_end, Clock::now() + 30s);
        const testing_support::Exit ended = blocked.Finish(Clock::now() + 30s);
        EXPECT_EQ(ended.status, 0) << c.what;
        EXPECT_EQ(blocked.err(), "") << c.what;
        if (c.creates > 0) {
            std::string expected = prompt;
            for (int i = 0; i < c.creates; ++i)
                expected += ask_all + prompt;
            EXPECT_EQ(printed, expected) << c.what;
        } else {
            EXPECT_TRUE(printed.starts_with(prompt + register_bytes::Listed(1, "Old", "Star", 1))) << c.what;
            EXPECT_TRUE(printed.ends_with(register_bytes::Listed(c.stored, "Old", "Star", c.stored) + prompt))
                << c.what;
        }

        const std::map<int, int> counts = Counts(ReadFile(dir.file(data_file)));
        EXPECT_EQ(counts.size(), static_cast<std::size_t>(c.stored + c.creates + 1)) << c.what;
        EXPECT_EQ(counts.count(999999), 1u) << c.what;
        for (const auto &[id, count] : counts)
            EXPECT_EQ(count, 1) << c.what << ": id " << id;
    }
}

// Twelve sessions list a register of 100 records over and over while one
// more session sends creates one at a time, each after the answer to the
// one before: every create is stored, and none waits long for the lock.
TEST(ReadersBesideAWriter, CreatesSentOneAtATimeAreNotStarved)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "thirteen emulated sessions on one register measure the emulator, not the lock";
    constexpr int listers = 12, creates = 20;
    TempDir dir;
    WriteFile(dir.file(data_file), register_bytes::Register(100));
    std::string listings;
    for (int i = 0; i < 5000; ++i)
        listings += "print\n";
    WriteFile(dir.file("listings.txt"), listings + "exit\n");

    std::atomic<bool> stop{false};
    std::atomic<int> sessions{0}, failed{0};
    std::vector<std::thread> threads;
    for (int l = 0; l < listers; ++l)
        threads.emplace_back([&] {
            while (!stop) {
                const int in = ::open(dir.file("listings.txt").c_str(), O_RDONLY | O_CLOEXEC);
                const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
                StartOptions options;
                options.in = Stream::Descriptor(in);
                options.out = options.err = Stream::Descriptor(null);
                ProgramUnderTest lister(ALIENBASE_PATH, dir.path(), options);
                ::close(in);
                ::close(null);
                ++sessions;
                while (!stop && !Ended(lister))
                    std::this_thread::sleep_for(1ms);
                // One still listing when the creates are done is killed.
                if (Ended(lister))
                    failed += lister.Wait(Clock::now()).status == 0 ? 0 : 1;
            }
        });

    StartOptions options;
    ProgramUnderTest writer(ALIENBASE_PATH, dir.path(), options);
    auto wait_for_output = [&](std::size_t size, Clock::time_point deadline) {
        while (writer.out().size() < size && Clock::now() < deadline && writer.ReadSome(deadline)) {
        }
        return writer.out().size() >= size;
    };
    ASSERT_TRUE(wait_for_output(prompt.size(), Clock::now() + 10s));
    std::this_thread::sleep_for(300ms); // the listers under way
    std::vector<Clock::duration> waits;
    const auto give_up_at = Clock::now() + 15s;
    std::size_t expected = prompt.size();
    for (int i = 1; i <= creates && Clock::now() < give_up_at; ++i) {
        expected += ask_all.size() + prompt.size();
        const auto sent = Clock::now();
        ASSERT_TRUE(writer.Send(CreateLine(1000 + i, "Wri", i)));
        ASSERT_TRUE(wait_for_output(expected, Clock::now() + 20s)) << "create " << i << " never answered";
        waits.push_back(Clock::now() - sent);
        std::this_thread::sleep_for(20ms);
    }
    stop = true;
    for (std::thread &thread : threads)
        thread.join();
    writer.Send("exit\n");
    writer.CloseInput();
    EXPECT_EQ(writer.Finish(Clock::now() + 20s).status, 0);

    EXPECT_EQ(writer.err(), "");
    EXPECT_EQ(waits.size(), static_cast<std::size_t>(creates)) << "the creates took more than 15 s in all";
    const auto longest = waits.empty() ? Clock::duration{} : *std::max_element(waits.begin(), waits.end());
    // Its goal is 0.5 s; the margin is for a loaded two-core machine.
    EXPECT_LT(longest, 3s) << "the longest create waited "
                           << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    EXPECT_GE(sessions.load(), listers);
    EXPECT_EQ(failed.load(), 0);
    const std::map<int, int> counts = Counts(ReadFile(dir.file(data_file)));
    for (int i = 1; i <= static_cast<int>(waits.size()); ++i)
        EXPECT_EQ(counts.count(1000 + i), 1u) << "create " << i << " was not stored";
}

// The built program on an input all there from the start (a file), its
// output to `output` (a file made in its place, or /dev/null): it runs on
// its own until the input ends.
std::unique_ptr<ProgramUnderTest> StartOnFiles(const TempDir &dir, const std::string &input,
                                               const std::string &output = "/dev/null")
{
    WriteFile(dir.file("session.txt"), input);
    const int in = ::open(dir.file("session.txt").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    StartOptions options;
    options.in = Stream::Descriptor(in);
    options.out = Stream::Descriptor(out);
    auto program = std::make_unique<ProgramUnderTest>(ALIENBASE_PATH, dir.path(), options);
    ::close(in);
    ::close(out);
    return program;
}

// A piped session of creates whose input is all there.
struct CreateSession {
    CreateSession(const TempDir &dir, int first, int count)
    {
        std::string input;
        for (int id = first; id < first + count; ++id)
            input += CreateLine(id, "Ses", id);
        run = StartOnFiles(dir, input + "exit\n");
    }
    std::unique_ptr<ProgramUnderTest> run;
};

// Waits until the file holds at least `bytes` bytes, or the session ended;
// false then.
bool WaitForSize(const std::string &path, std::uint64_t bytes, const ProgramUnderTest &session)
{
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= bytes)
            return true;
        if (Ended(session))
            return false;
        std::this_thread::sleep_for(100us);
    }
    return false;
}

// A program that does not take the lock empties the file in the middle of
// a session of creates: what the session creates after that is all there,
// from the file's start, with no run of zeros before it.
TEST(OutsideWriters, ATruncationLosesOnlyWhatItCut)
{
    constexpr int creates = 20000, rounds = 10;
    for (int round = 0; round < rounds; ++round) {
        TempDir dir;
        const std::string path = dir.file(data_file);
        WriteFile(path, "");
        CreateSession session(dir, 1, creates);
        // Once a fifth of the creates are in.
        const bool cut = WaitForSize(path, register_bytes::record_size * creates / 5, *session.run) &&
                         ::truncate(path.c_str(), 0) == 0;
        const testing_support::Exit ended = session.run->Finish(Clock::now() + 60s);
        ASSERT_EQ(ended.status, 0) << "round " << round;
        EXPECT_EQ(session.run->err(), "") << "round " << round;
        ASSERT_TRUE(cut) << "round " << round << ": the session ended before the file could be cut";
        const std::string data = ReadFile(path);
        EXPECT_EQ(data.size() % register_bytes::record_size, 0u) << "round " << round;
        const std::vector<int> ids = Ids(data);
        ASSERT_FALSE(ids.empty()) << "round " << round;
        // The records after the cut are the session's last creates, in order,
        // up to its last one.
        const int first = ids.front();
        bool whole = ids.back() == creates;
        for (std::size_t i = 0; i < ids.size() && whole; ++i)
            whole = ids[i] == first + static_cast<int>(i);
        if (!whole) {
            const auto zeros = std::count(ids.begin(), ids.end(), 0);
            ADD_FAILURE() << "round " << round << ": " << ids.size() << " records from id " << first << " to "
                          << ids.back() << ", " << zeros << " of them zero records";
            break;
        }
    }
}

// A program that does not take the lock appends 2,000 records with
// O_APPEND (as `cat backup >> starship.dat` does) while a session creates:
// both sets of records are whole in the file.
TEST(OutsideWriters, AppendsWithoutTheLockAreKept)
{
    constexpr int creates = 20000, appends = 2000, outside_first = 500000;
    TempDir dir;
    const std::string path = dir.file(data_file);
    WriteFile(path, "");
    CreateSession session(dir, 1, creates);
    int appended = 0;
    if (WaitForSize(path, register_bytes::record_size * 100, *session.run)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (; appended < appends; ++appended) {
            const std::string record = Record(outside_first + appended, "Out", "Side", appended);
            ASSERT_EQ(::write(fd, record.data(), record.size()), 32);
            if (appended % 10 == 9)
                std::this_thread::sleep_for(50us);
        }
        ::close(fd);
    }
    const testing_support::Exit ended = session.run->Finish(Clock::now() + 60s);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(session.run->err(), "");
    ASSERT_EQ(appended, appends) << "the session ended before the appends began";
    const std::string data = ReadFile(path);
    EXPECT_EQ(data.size(), register_bytes::record_size * (creates + appends));
    const std::map<int, int> counts = Counts(data);
    int lost_outside = 0, lost_created = 0;
    for (int i = 0; i < appends; ++i)
        lost_outside += counts.count(outside_first + i) == 0 ? 1 : 0;
    for (int id = 1; id <= creates; ++id)
        lost_created += counts.count(id) == 0 ? 1 : 0;
    EXPECT_EQ(lost_outside, 0) << "of " << appends << " records appended outside";
    EXPECT_EQ(lost_created, 0) << "of " << creates << " records created";
    for (const auto &[id, count] : counts)
        EXPECT_EQ(count, 1) << "id " << id;
}

// A tool that takes the lock with flock alone (flock(1), a backup script)
// beside a long piped session of creates: the session lets go of the lock
// between its shares of it, and the tool gets it within a moment each time
// it asks, as it would beside another alienbase.
TEST(OutsideWriters, AToolTakingTheLockIsNotStarvedByAPipedSession)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "an emulated session's shares of the lock are too slow to time";
    constexpr int creates = 300000;
    TempDir dir;
    const std::string path = dir.file(data_file);
    WriteFile(path, "");
    CreateSession session(dir, 1, creates);
    ASSERT_TRUE(WaitForSize(path, register_bytes::record_size * 1000, *session.run));
    Clock::duration longest{};
    int had = 0;
    const auto stop = Clock::now() + 1s;
    while (Clock::now() < stop && !Ended(*session.run)) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto asked = Clock::now();
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        longest = std::max(longest, Clock::now() - asked);
        ++had;
        ::close(fd);
        std::this_thread::sleep_for(1ms);
    }
    const testing_support::Exit ended = session.run->Finish(Clock::now() + 60s);
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(session.run->err(), "");
    // Beside the session for long enough to mean something.
    EXPECT_GE(had, 20) << "the tool had the lock " << had << " times, the longest wait "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
    // A share is a couple of milliseconds; the margin is for a loaded machine.
    EXPECT_LT(longest, 500ms) << "the tool waited "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count()
                              << " ms for the lock, " << had << " locks had";
}

// Two processes create an id each at once on a register of 1,000,000
// records, whose search takes long enough to overlap: both records are
// kept, one after the other, in every round. A command that let go of the
// lock between its search and its write would write over the other's.
TEST(LargeRegister, TwoCreatesAtOnceKeepBoth)
{
    constexpr int records = 1000000, rounds = 12;
    TempDir dir;
    const std::string path = dir.file(data_file);
    WriteFile(path, register_bytes::Register(records));
    const off_t size = static_cast<off_t>(register_bytes::record_size) * records;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
        const int a = 2000000 + 2 * round, b = a + 1;
        RunResult first, second;
        std::thread other([&] { second = RunProgram(ALIENBASE_PATH, dir.path(), CreateLine(b, "Bee", round) + "exit\n", 60s); });
        first = RunProgram(ALIENBASE_PATH, dir.path(), CreateLine(a, "Aye", round) + "exit\n", 60s);
        other.join();
        EXPECT_EQ(first.err + second.err, "") << "round " << round;
        const std::string data = ReadFile(path);
        ASSERT_EQ(data.size(), static_cast<std::size_t>(size) + 2 * register_bytes::record_size)
            << "round " << round << ": a create was lost";
        const std::string tail = data.substr(static_cast<std::size_t>(size));
        const std::string aye = Record(a, "Aye", "Star", round), bee = Record(b, "Bee", "Star", round);
        EXPECT_TRUE(tail == aye + bee || tail == bee + aye) << "round " << round;
    }
}

// A piped session lists, then creates, all read at once, while another
// process holds the lock shared: the listing goes ahead, the create waits
// for the holder to let go, and then it is stored.
TEST(OneCommandOneHold, ACreateAfterAListingWaitsForTheExclusiveLock)
{
    const std::string zog = Record(5, "Zog", "Vega", 300);
    register_bytes::LockedRegister locked(zog, LOCK_SH);
    ASSERT_TRUE(locked.lock.held());
    const std::string &path = locked.path;
    ProgramUnderTest session(ALIENBASE_PATH, locked.dir.path(), StartOptions{});
    ASSERT_TRUE(session.Send("print\ncreate 6 Mog Rigel 12\n"));
    const auto until = Clock::now() + 1500ms;
    while (Clock::now() < until)
        session.ReadSome(until);
    EXPECT_EQ(ReadFile(path), zog) << "the create wrote while another process held the lock shared";
    locked.lock.Release();
    ASSERT_TRUE(session.Send("exit\n"));
    session.CloseInput();
    EXPECT_EQ(session.Finish(Clock::now() + 20s).status, 0);
    EXPECT_EQ(session.err(), "");
    EXPECT_EQ(session.out(), prompt + register_bytes::Listed(5, "Zog", "Vega", 300) + prompt + ask_all + prompt);
    EXPECT_EQ(ReadFile(path), zog + Record(6, "Mog", "Rigel", 12));
}

// An alarm the program was started with (alarm(2) survives exec) still
// ends it when it is due, though the program waited for the lock in
// between and timed that wait itself.
TEST(OneCommandOneHold, AnInheritedTimerStillFiresAfterALockWait)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "the emulator does not hand an alarm set before it starts to the program it runs";
    const std::string zog = Record(5, "Zog", "Vega", 300);
    register_bytes::LockedRegister locked(zog, LOCK_EX);
    ASSERT_TRUE(locked.lock.held());
    StartOptions options;
    options.wrapper = {ALARM_THEN_EXEC_PATH, "3"};
    ProgramUnderTest session(ALIENBASE_PATH, locked.dir.path(), options);
    ASSERT_TRUE(session.Send("create 6 Mog Rigel 12\n"));
    // The create waits 1.5 s for the lock, then waits for more input that
    // never comes: the alarm, due 3 s after the start, ends it.
    std::this_thread::sleep_for(1500ms);
    locked.lock.Release();
    const testing_support::Exit ended = session.Wait(session.started() + 15s);
    EXPECT_FALSE(ended.timed_out) << "the inherited alarm never fired";
    EXPECT_EQ(ended.signal, SIGALRM);
    EXPECT_EQ(ReadFile(locked.path), zog + Record(6, "Mog", "Rigel", 12));
}

// Whether this file system (and emulator) has open file description locks,
// which the turnstile is.
bool HaveTurnstiles(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock range = register_bytes::TurnstileRange(F_WRLCK);
    const bool have = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &range) == 0;
    if (fd >= 0)
        ::close(fd);
    return have;
}

// Reads the program's output until it holds `size` bytes; false when it
// ends or the deadline passes first.
bool WaitForOutput(ProgramUnderTest &program, std::size_t size, Clock::time_point deadline)
{
    while (program.out().size() < size && Clock::now() < deadline && program.ReadSome(deadline)) {
    }
    return program.out().size() >= size;
}

long Milliseconds(Clock::duration d)
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

// A create waiting for the lock is stopped there (Ctrl-Z at "waiting"), and
// then the holder lets go: a listing, a check, and a create that is not its
// process's first lock (which looks at the turnstile) each go ahead within a
// moment, not after a 10 s wait. Continued, the stopped create is stored.
TEST(StoppedWaiter, HoldsUpNobodyOnceTheHolderHasLetGo)
{
    register_bytes::LockedRegister locked(Record(1, "Zog", "Vega", 300), LOCK_EX);
    ASSERT_TRUE(locked.lock.held());
    if (!HaveTurnstiles(locked.path))
        GTEST_SKIP() << "no open file description locks here: " << std::strerror(errno);
    const std::string &dir = locked.dir.path();
    ProgramUnderTest waiter(ALIENBASE_PATH, dir, StartOptions{});
    ASSERT_TRUE(waiter.Send("create 3 Mog Rigel 12\n"));
    const auto until = Clock::now() + 20s;
    while (!register_bytes::WriterAtTheTurnstile(locked.path) && Clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(register_bytes::WriterAtTheTurnstile(locked.path)) << "the create never waited at the turnstile";
    ASSERT_EQ(::kill(waiter.pid(), SIGSTOP), 0);
    // Stopped in its wait: once it runs no more, the holder lets go.
    siginfo_t stopped{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(waiter.pid()), &stopped, WSTOPPED | WNOWAIT), 0);
    locked.lock.Release();
    const struct {
        const char *what;
        std::vector<std::string> arguments;
        std::string input;
    } runs[] = {
        {"a listing", {}, "print\nexit\n"},
        {"a check", {"--check"}, ""},
        {"a create after a listing", {}, "print\ncreate 4 Tog Sirius 1\nexit\n"},
    };
    for (const auto &run : runs) {
        const auto start = Clock::now();
        const RunResult result = RunProgram(ALIENBASE_PATH, run.arguments, dir, run.input, 30s);
        const auto took = Clock::now() - start;
        EXPECT_EQ(result.exit_status, 0) << run.what;
        EXPECT_EQ(result.err, "") << run.what;
        // Its goal is the 20 ms a holder of the turnstile is trusted; the
        // margin is for a loaded machine.
        EXPECT_LT(took, 3s) << run.what << " took " << Milliseconds(took) << " ms";
    }
    ASSERT_EQ(::kill(waiter.pid(), SIGCONT), 0);
    ASSERT_TRUE(waiter.Send("exit\n"));
    waiter.CloseInput();
    EXPECT_EQ(waiter.Finish(Clock::now() + 30s).status, 0);
    EXPECT_EQ(waiter.err(), "");
    EXPECT_EQ(waiter.out(), prompt + ask_all + prompt);
    EXPECT_EQ(ReadFile(locked.path),
              Record(1, "Zog", "Vega", 300) + Record(4, "Tog", "Sirius", 1) + Record(3, "Mog", "Rigel", 12));
}

// A process of the user nobody, who may only read the register, holds a
// shared byte-range lock on its turnstile through a read-only descriptor
// until it is killed.
class TurnstileHeldByAReader {
public:
    explicit TurnstileHeldByAReader(const std::string &path)
    {
        int report[2];
        testing_support::Check(::pipe2(report, O_CLOEXEC) == 0, "pipe");
        pid_ = ::fork();
        testing_support::Check(pid_ >= 0, "fork");
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            struct flock range = register_bytes::TurnstileRange(F_RDLCK);
            const char held = fd >= 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY &&
                                      ::fcntl(fd, F_OFD_SETLK, &range) == 0
                                  ? 'y'
                                  : 'n';
            if (::write(report[1], &held, 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(report[1]);
        char held = 'n';
        held_ = ::read(report[0], &held, 1) == 1 && held == 'y';
        ::close(report[0]);
    }
    ~TurnstileHeldByAReader()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    TurnstileHeldByAReader(const TurnstileHeldByAReader &) = delete;
    TurnstileHeldByAReader &operator=(const TurnstileHeldByAReader &) = delete;
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Whoever may read the register can hold its turnstile for as long as they
// like: writers are held up a moment at most. A session's second create
// (which looks at the turnstile, as every lock after a process's first
// does) and another process's create after a listing are stored at once.
TEST(HostileReader, HoldingTheTurnstileForEverHoldsUpNoWriter)
{
    TempDir dir;
    const std::string path = dir.file(data_file);
    WriteFile(path, Record(1, "Zog", "Vega", 300));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    if (!HaveTurnstiles(path))
        GTEST_SKIP() << "no open file description locks here: " << std::strerror(errno);
    const TurnstileHeldByAReader hostile(path);
    ASSERT_TRUE(hostile.held()) << "the user nobody could not lock the turnstile through a read-only descriptor";
    ProgramUnderTest session(ALIENBASE_PATH, dir.path(), StartOptions{});
    ASSERT_TRUE(WaitForOutput(session, prompt.size(), Clock::now() + 20s));
    std::size_t expected = prompt.size();
    for (int id : {2, 3}) {
        expected += ask_all.size() + prompt.size();
        const auto start = Clock::now();
        ASSERT_TRUE(session.Send(CreateLine(id, "Ses", id)));
        ASSERT_TRUE(WaitForOutput(session, expected, Clock::now() + 30s)) << "create " << id << " never answered";
        const auto took = Clock::now() - start;
        EXPECT_LT(took, 3s) << "create " << id << " took " << Milliseconds(took) << " ms";
    }
    const auto start = Clock::now();
    const RunResult other = RunProgram(ALIENBASE_PATH, dir.path(), "print\n" + CreateLine(4, "Oth", 4) + "exit\n", 30s);
    const auto took = Clock::now() - start;
    EXPECT_LT(took, 3s) << "the other process took " << Milliseconds(took) << " ms";
    EXPECT_EQ(other.err, "");
    ASSERT_TRUE(session.Send("exit\n"));
    session.CloseInput();
    EXPECT_EQ(session.Finish(Clock::now() + 30s).status, 0);
    EXPECT_EQ(session.err(), "");
    EXPECT_EQ(Ids(ReadFile(path)), (std::vector<int>{1, 2, 3, 4}));
}

// A piped session of 20,000 listings shares a hold of the lock among the
// commands it has read, and lets go at the end of each share: another
// process's create started 0.3 s into it is stored within a moment (a
// session that kept its hold would make it give up after 10 s).
TEST(SharedHolds, AListingSessionLetsGoBetweenItsShares)
{
    if (testing_support::UnderEmulator())
        GTEST_SKIP() << "an emulated create takes longer to start than the second it is given";
    TempDir dir;
    WriteFile(dir.file(data_file), register_bytes::Register(4000));
    std::string listings;
    for (int i = 0; i < 20000; ++i)
        listings += "print\n";
    const auto session = StartOnFiles(dir, listings + "exit\n");
    std::this_thread::sleep_for(300ms);
    const auto start = Clock::now();
    const RunResult other = RunProgram(ALIENBASE_PATH, dir.path(), "create 999999 Zog Vega 1\nexit\n", 30s);
    const auto took = Clock::now() - start;
    const bool beside = !Ended(*session);
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(other.out, prompt + ask_all + prompt);
    // Its goal is a share, a couple of milliseconds; the margin is for a
    // loaded machine.
    EXPECT_LT(took, 1s) << "the create took " << Milliseconds(took) << " ms";
    EXPECT_TRUE(beside) << "the listings were over before the create";
    EXPECT_EQ(Counts(ReadFile(dir.file(data_file))).count(999999), 1u);
}

// A listing of 4,000,000 records to a regular file reads the register in one
// hold and lets go at its end, before it writes the listing: another
// process's create started 0.08 s later waits about that read, and is
// stored before the listing is written whole (a hold kept for the listing
// makes it wait for the last byte; how far the listing has come by then
// depends on the machine's load).
TEST(LargeRegister, AListingToAFileLetsGoOfTheLockBeforeItWrites)
{
    constexpr std::size_t records = 4000000, block = 4096;
    TempDir dir;
    const std::string path = dir.file(data_file);
    {
        std::string bytes;
        for (std::size_t i = 0; i < block; ++i)
            bytes += Record(7, "Old", "Star", 7);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        for (std::size_t written = 0; written < records; written += block) {
            const std::size_t n = std::min(block, records - written) * register_bytes::record_size;
            ASSERT_EQ(::write(fd, bytes.data(), n), static_cast<ssize_t>(n));
        }
        ::close(fd);
    }
    const std::size_t whole_listing = records * register_bytes::Listed(7, "Old", "Star", 7).size();
    const auto session = StartOnFiles(dir, "print\nexit\n", dir.file("listing.txt"));
    std::this_thread::sleep_for(80ms);
    const RunResult other = RunProgram(ALIENBASE_PATH, dir.path(), "create 999999 Zog Vega 1\nexit\n", 60s);
    struct stat listed {};
    ASSERT_EQ(::stat(dir.file("listing.txt").c_str(), &listed), 0);
    EXPECT_EQ(other.err, "");
    EXPECT_EQ(other.out, prompt + ask_all + prompt);
    EXPECT_LT(static_cast<std::size_t>(listed.st_size), whole_listing)
        << "the create waited for " << listed.st_size << " bytes of the listing's " << whole_listing;
    struct stat stored {};
    ASSERT_EQ(::stat(path.c_str(), &stored), 0);
    EXPECT_EQ(static_cast<std::size_t>(stored.st_size), (records + 1) * register_bytes::record_size);
}

} // namespace
