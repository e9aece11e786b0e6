// The standard streams of all three programs under what the kernel really
// gives: an output that fails (/dev/full), streams left non-blocking by
// whoever started the program, a pipe that fills while the writer is stopped
// and continued, an open-file limit lowered while the program waits, and
// standard descriptors closed at the start. Each output is compared with the
// same session's on plain pipes, the reference.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "alien_records.h"
#include "alienbase.h"
#include "run_program.h"

namespace {

using testing_support::Check;
using testing_support::CloseFd;
using testing_support::Exit;
using testing_support::Pipe;
using testing_support::ProgramUnderTest;
using testing_support::ReadFile;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::StartOptions;
using testing_support::Stream;
using testing_support::TempDir;
using testing_support::UnderEmulator;
using testing_support::WriteFile;
using Clock = std::chrono::steady_clock;

// A session in two parts; the program has printed `waits_for` last once it
// has taken the first part and waits for more.
struct TwoParts {
    const char *program;
    const char *path;
    std::string first, second;
    std::string waits_for;
};

const std::vector<TwoParts> &Sessions()
{
    static const std::vector<TwoParts> sessions = {
        {"alienbase", ALIENBASE_PATH, "create 1 Zog Vega 300\n", "print\nexit\n", prompt},
        {"duel", DUEL_PATH, "1234\n5678\n", "9999\n5678\n", "Player 1 : : Enter your guess: "},
        {"game", GAME_PATH, "1 2 3 4 \n", "2 3\n1 2\n", "Enter X point: "},
    };
    return sessions;
}

// A session of each program whose output is far larger than a pipe holds.
struct LongOutput {
    const char *program;
    const char *path;
    std::string register_bytes; // starship.dat before the run
    std::string input;
};

const std::vector<LongOutput> &LongOutputs()
{
    static const std::vector<LongOutput> sessions = [] {
        std::string records;
        for (int id = 1; id <= 10000; ++id)
            records += Record(id, "Zog", "Vega", id);
        std::string guesses = "1234 5678\n";
        for (int guess = 0; guess < 1000; ++guess)
            guesses += "9999\n";
        std::string moves = "1 2 3 4 \n";
        for (int move = 0; move < 139; ++move)
            moves += std::to_string(move % 12) + " " + std::to_string(move / 12) + "\n";
        return std::vector<LongOutput>{
            {"alienbase", ALIENBASE_PATH, records, "print\nexit\n"},
            {"duel", DUEL_PATH, "", guesses + "5678\n"},
            {"game", GAME_PATH, "", moves},
        };
    }();
    return sessions;
}

// The session run on plain pipes, in a directory of its own.
RunResult Reference(const char *path, const std::string &register_bytes, const std::string &input,
                    std::string *data_after = nullptr)
{
    TempDir dir;
    if (!register_bytes.empty())
        WriteFile(dir.file(data_file_name), register_bytes);
    RunResult result = RunProgram(path, dir.path(), input);
    if (data_after != nullptr)
        *data_after = ReadFile(dir.file(data_file_name));
    return result;
}

void SetNonBlocking(int fd)
{
    Check(::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0, "fcntl");
}

// Reads fd to its end, or until the deadline.
std::string ReadToEnd(int fd, Clock::time_point deadline, void (*between)(pid_t) = nullptr, pid_t pid = -1)
{
    std::string text;
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, testing_support::MillisecondsLeft(deadline));
        if (ready == 0)
            break;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        if (between != nullptr)
            between(pid);
    }
    return text;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads the program's output until it ends with `text`; false at the deadline.
bool WaitForOutput(ProgramUnderTest &run, const std::string &text, Clock::time_point deadline)
{
    while (!EndsWith(run.out(), text)) {
        if (!run.Writing() || Clock::now() >= deadline)
            return false;
        run.ReadSome(deadline);
    }
    return true;
}

// A full device fails every write: the program says so once, does all its
// input asks (the records it creates are stored, also after the failure)
// and ends with status 1. The long alienbase session fails many write-outs.
TEST(Streams, AFullStandardOutputIsSaidOnceAndGivesStatus1)
{
    std::string prints;
    for (int i = 0; i < 3000; ++i)
        prints += "print\n";
    const struct {
        const char *program;
        const char *path;
        std::string input;
        std::string data; // starship.dat after the run
    } cases[] = {
        {"alienbase", ALIENBASE_PATH, "create 1 Zog Vega 300\nprint\nexit\n", Record(1, "Zog", "Vega", 300)},
        {"alienbase", ALIENBASE_PATH, "create 1 Zog Vega 300\n" + prints + "create 2 Mog Rigel 12\nexit\n",
         Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12)},
        {"duel", DUEL_PATH, "1234 5678 5678\n", ""},
        {"game", GAME_PATH, "1 2 3 4 \n2 3\n", ""},
        {"game at the end of input before the bomb line", GAME_PATH, "", ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        StartOptions options;
        options.out = Stream::Descriptor(full);
        ProgramUnderTest run(c.path, dir.path(), options);
        ::close(full);
        run.Feed(c.input);
        const Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
        const std::string name = std::string(c.program).substr(0, std::string(c.program).find(' '));
        EXPECT_EQ(exit.status, 1) << c.program;
        EXPECT_EQ(run.err(), name + ": write error: No space left on device\n") << c.program;
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), c.data) << c.program;
    }
}

// An output that fails for a reason other than a full device or a reader
// gone: a descriptor open only for reading (alienbase 1</dev/null) and a
// terminal hung up (EIO). Each is said once, the input's work is still done,
// the status is 1, and no write is tried again for ever.
TEST(Streams, AnOutputThatCannotBeWrittenIsSaidOnceAndGivesStatus1)
{
    std::string prints;
    for (int i = 0; i < 1000; ++i)
        prints += "print\n";
    const std::string input = "create 1 Zog Vega 300\n" + prints + "create 2 Mog Rigel 12\nexit\n";
    const std::string data = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    for (const bool hung_up : {false, true}) {
        TempDir dir;
        const int read_only = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(read_only, 0);
        StartOptions options;
        options.out = hung_up ? Stream::Terminal() : Stream::Descriptor(read_only);
        options.controlling_terminal = false; // the hang-up fails the writes instead of sending SIGHUP
        ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
        ::close(read_only);
        if (hung_up)
            run.HangUp();
        run.Feed(input);
        const Exit exit = run.Finish(run.started() + std::chrono::seconds(10));
        EXPECT_FALSE(exit.timed_out) << hung_up;
        EXPECT_EQ(exit.status, 1) << hung_up;
        EXPECT_EQ(run.err(), std::string("alienbase: write error: ") +
                                 (hung_up ? "Input/output error" : "Bad file descriptor") + "\n");
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), data) << hung_up;
    }
}

// A reader that closed its end of the pipe stopped reading by choice: the
// output ends without a word, the status is the one of a session read to its
// end, and what the input asks is still done.
TEST(Streams, AReaderGoneIsNoError)
{
    const struct {
        const char *program;
        const char *path;
        std::vector<std::string> arguments;
        std::string input;
        std::string data;
    } cases[] = {
        {"alienbase", ALIENBASE_PATH, {}, "create 1 Zog Vega 300\nprint\nexit\n", Record(1, "Zog", "Vega", 300)},
        {"alienbase --help", ALIENBASE_PATH, {"--help"}, "", ""},
        {"duel", DUEL_PATH, {}, "1234 5678 5678\n", ""},
        {"duel --version", DUEL_PATH, {"--version"}, "", ""},
        {"game", GAME_PATH, {}, "1 2 3 4 \n2 3\n", ""},
        {"game --help", GAME_PATH, {"--help"}, "", ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        Pipe output;
        CloseFd(output.read_end);
        StartOptions options;
        options.arguments = c.arguments;
        options.out = Stream::Descriptor(output.write_end);
        ProgramUnderTest run(c.path, dir.path(), options);
        CloseFd(output.write_end);
        run.Feed(c.input);
        const Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
        EXPECT_EQ(exit.status, 0) << c.program;
        EXPECT_EQ(exit.signal, 0) << c.program;
        EXPECT_EQ(run.err(), "") << c.program;
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), c.data) << c.program;
    }
}

// Standard input left non-blocking: the first part is taken, the program
// waits for the second instead of taking the empty pipe for the end.
TEST(Streams, ANonBlockingInputIsWaitedOn)
{
    for (const TwoParts &s : Sessions()) {
        std::string data;
        const RunResult reference = Reference(s.path, "", s.first + s.second, &data);
        TempDir dir;
        Pipe input;
        SetNonBlocking(input.read_end);
        StartOptions options;
        options.in = Stream::Descriptor(input.read_end);
        ProgramUnderTest run(s.path, dir.path(), options);
        CloseFd(input.read_end);
        const auto deadline = run.started() + std::chrono::seconds(20);
        ASSERT_EQ(::write(input.write_end, s.first.data(), s.first.size()), static_cast<ssize_t>(s.first.size()));
        EXPECT_TRUE(WaitForOutput(run, s.waits_for, deadline)) << s.program << ": " << run.out();
        // The program has met the empty pipe by now, and waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(run.running()) << s.program;
        ASSERT_EQ(::write(input.write_end, s.second.data(), s.second.size()),
                  static_cast<ssize_t>(s.second.size()));
        CloseFd(input.write_end);
        const Exit exit = run.Finish(deadline);
        EXPECT_EQ(exit.status, 0) << s.program;
        EXPECT_EQ(run.err(), "") << s.program;
        EXPECT_EQ(run.out(), reference.out) << s.program;
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), data) << s.program;
    }
}

void StopAndContinue(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGCONT);
}

// Runs each long session with standard output on a pipe of 4 KiB, left
// non-blocking or not, that the test reads only after `late`, calling
// between(pid) after each read; the bytes read must be the reference's.
void ReadLongOutputs(bool non_blocking, std::chrono::milliseconds late, void (*between)(pid_t))
{
    for (const LongOutput &s : LongOutputs()) {
        const RunResult reference = Reference(s.path, s.register_bytes, s.input);
        ASSERT_GT(reference.out.size(), 40000u) << s.program;
        TempDir dir;
        if (!s.register_bytes.empty())
            WriteFile(dir.file(data_file_name), s.register_bytes);
        Pipe output;
        ::fcntl(output.write_end, F_SETPIPE_SZ, 4096);
        if (non_blocking)
            SetNonBlocking(output.write_end);
        StartOptions options;
        options.out = Stream::Descriptor(output.write_end);
        ProgramUnderTest run(s.path, dir.path(), options);
        CloseFd(output.write_end);
        ASSERT_TRUE(run.Send(s.input)) << s.program;
        run.CloseInput();
        std::this_thread::sleep_for(late);
        const auto deadline = run.started() + std::chrono::seconds(60);
        const std::string out = ReadToEnd(output.read_end, deadline, between, run.pid());
        const Exit exit = run.Finish(deadline);
        EXPECT_EQ(exit.status, 0) << s.program;
        EXPECT_EQ(run.err(), "") << s.program;
        EXPECT_EQ(out.size(), reference.out.size()) << s.program;
        EXPECT_TRUE(out == reference.out) << s.program;
    }
}

// Standard output left non-blocking, read only once the program has filled
// it: every byte arrives, in order.
TEST(Streams, ANonBlockingOutputReadLateArrivesWhole)
{
    ReadLongOutputs(true, std::chrono::milliseconds(300), nullptr);
}

// A writer blocked on a full pipe and stopped meanwhile returns from its
// write with part of it written: it goes on from the byte where it stopped.
// Each read lets the writer on; it is stopped and continued at once.
TEST(Streams, AWriteCutShortGoesOnWhereItStopped)
{
    ReadLongOutputs(false, std::chrono::milliseconds(100), StopAndContinue);
}

// User and system time of a process so far, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string fields;
    std::getline(stat, fields);
    std::istringstream after(fields.substr(fields.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && after >> field; ++number) {
        if (number == 14)
            utime = std::stol(field);
        if (number == 15)
            stime = std::stol(field);
    }
    return utime + stime;
}

// The test's environment, with AddressSanitizer's leak check off: it reads
// /proc at the program's exit, which an open-file limit of 0 refuses. A
// program built without the sanitizer pays no heed to it.
std::vector<std::string> WithoutLeakCheck()
{
    std::vector<std::string> environment;
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0)
            asan = text + ":detect_leaks=0";
        else
            environment.push_back(text);
    }
    environment.push_back(asan);
    return environment;
}

// Under an open-file limit of 0 poll fails: a program that waits then does
// not spin, and still ends at the end of its input with the output of a
// session that was never limited. On a blocking and on a non-blocking input.
TEST(Streams, AnOpenFileLimitOfZeroWhileWaiting)
{
    if (UnderEmulator())
        GTEST_SKIP() << "the emulator needs descriptors of its own, which the limit takes away";
    for (const bool non_blocking : {false, true}) {
        for (const TwoParts &s : Sessions()) {
            if (std::string(s.program) == "alienbase")
                continue; // it opens its register again after each wait
            const std::string what = std::string(s.program) + (non_blocking ? ", non-blocking" : ", blocking");
            const RunResult reference = Reference(s.path, "", s.first + s.second);
            TempDir dir;
            Pipe input;
            if (non_blocking)
                SetNonBlocking(input.read_end);
            StartOptions options;
            options.in = Stream::Descriptor(input.read_end);
            options.environment = WithoutLeakCheck();
            ProgramUnderTest run(s.path, dir.path(), options);
            CloseFd(input.read_end);
            const auto deadline = run.started() + std::chrono::seconds(20);
            ASSERT_EQ(::write(input.write_end, s.first.data(), s.first.size()),
                      static_cast<ssize_t>(s.first.size()));
            ASSERT_TRUE(WaitForOutput(run, s.waits_for, deadline)) << what;
            const rlimit none{0, 0};
            ASSERT_EQ(::prlimit(run.pid(), RLIMIT_NOFILE, &none, nullptr), 0) << what;
            const long before = CpuTicks(run.pid());
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // A spin would take the whole half second; a wait takes nothing.
            EXPECT_LT(CpuTicks(run.pid()) - before, ::sysconf(_SC_CLK_TCK) / 5) << what;
            ASSERT_EQ(::write(input.write_end, s.second.data(), s.second.size()),
                      static_cast<ssize_t>(s.second.size()));
            CloseFd(input.write_end);
            const Exit exit = run.Finish(deadline);
            EXPECT_FALSE(exit.timed_out) << what;
            EXPECT_EQ(exit.status, 0) << what;
            EXPECT_EQ(run.out(), reference.out) << what;
        }
    }
}

// A standard descriptor closed at the start is opened on /dev/null before
// the register is, so the register never takes its number: a listing meant
// for standard output never lands in starship.dat.
TEST(Streams, AClosedStandardDescriptorNeverBecomesTheRegister)
{
    const std::string stored = Record(1, "Zog", "Vega", 300) + Record(2, "Mog", "Rigel", 12);
    const std::string listing = Listed(1, "Zog", "Vega", 300) + Listed(2, "Mog", "Rigel", 12);
    const struct {
        const char *what;
        bool in, out, err; // closed
        std::string expected_out;
    } cases[] = {
        {"standard input closed", true, false, false, prompt},
        {"standard output closed", false, true, false, ""},
        {"standard error closed", false, false, true, prompt + listing + prompt},
        {"standard output and error closed", false, true, true, ""},
    };
    for (const auto &c : cases) {
        TempDir dir;
        WriteFile(dir.file(data_file_name), stored);
        StartOptions options;
        if (c.in)
            options.in = Stream::Closed();
        if (c.out)
            options.out = Stream::Closed();
        if (c.err)
            options.err = Stream::Closed();
        ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
        if (!c.in) {
            run.Send("print\nexit\n");
            run.CloseInput();
        }
        const Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
        EXPECT_EQ(exit.status, 0) << c.what;
        EXPECT_EQ(run.out(), c.expected_out) << c.what;
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), stored) << c.what;
    }
}

// Standard error closed, and standard output on a full device while a
// record created is not yet synced, so the register's descriptor is open
// when a listing fills the output buffer and its write-out fails: the line
// that says so goes to /dev/null, never into starship.dat.
TEST(Streams, AWriteErrorWithStandardErrorClosedNeverLandsInTheRegister)
{
    std::string stored;
    for (int id = 1; id <= 2000; ++id)
        stored += Record(id, "Zog", "Vega", id); // a listing of twice the output buffer
    TempDir dir;
    WriteFile(dir.file(data_file_name), stored);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    StartOptions options;
    options.out = Stream::Descriptor(full);
    options.err = Stream::Closed();
    ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
    ::close(full);
    // With no pipe of its output to read, the input is written at once.
    ASSERT_TRUE(run.Send("create 9999 Mog Rigel 12\nprint\nexit\n"));
    run.CloseInput();
    const Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
    EXPECT_EQ(exit.status, 1);
    const std::string data = ReadFile(dir.file(data_file_name));
    EXPECT_EQ(data.size(), stored.size() + 32);
    EXPECT_TRUE(data == stored + Record(9999, "Mog", "Rigel", 12)) << data.substr(stored.size());
}

// The start keeps no descriptor of its own: under a limit of five, the
// register and its directory (synced when the register is new) have the two
// numbers left after the standard three.
TEST(Streams, ACreateIntoANewRegisterUnderALimitOfFiveDescriptors)
{
    const std::string input = "create 1 Zog Vega 300\nprint\nexit\n";
    for (const bool out_closed : {false, true}) {
        TempDir dir;
        StartOptions options;
        options.limits.push_back({RLIMIT_NOFILE, 5});
        if (out_closed)
            options.out = Stream::Closed();
        ProgramUnderTest run(ALIENBASE_PATH, dir.path(), options);
        run.Feed(input);
        const Exit exit = run.Finish(run.started() + std::chrono::seconds(20));
        EXPECT_EQ(exit.status, 0) << out_closed;
        EXPECT_EQ(run.err(), "") << out_closed;
        EXPECT_EQ(run.out(), out_closed ? "" : prompt + ask_all + prompt + Listed(1, "Zog", "Vega", 300) + prompt);
        EXPECT_EQ(ReadFile(dir.file(data_file_name)), Record(1, "Zog", "Vega", 300)) << out_closed;
    }
}

} // namespace
