// The runner's own promises, shown with the system's shell as the program:
// what a program leaves behind is killed, a deadline holds, a program that
// cannot start fails the test with the reason, as does a fixture that
// cannot be written, and the conditions a test asks for (signals,
// descriptors, limits, user) are the program's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "program_under_test.h"
#include "run_program.h"

namespace {

using testing_support::Exit;
using testing_support::ProgramUnderTest;
using testing_support::StartOptions;
using testing_support::Stream;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

// True once process pid is gone or a zombie, within a few seconds.
bool Ends(pid_t pid)
{
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string fields;
        if (!std::getline(stat, fields))
            return true;
        // The state follows the command name, which is in parentheses.
        const std::size_t close = fields.rfind(')');
        if (close == std::string::npos || fields.compare(close + 1, 3, " Z ") == 0)
            return true;
        if (Clock::now() >= deadline)
            return false;
        ::usleep(1000);
    }
}

class Runner : public ::testing::Test {
protected:
    // The host's shell, which runs as it is on a cross build too.
    StartOptions Shell(const std::string &script)
    {
        StartOptions options;
        options.arguments = {"-c", script};
        options.built_for_target = false;
        return options;
    }
    TempDir dir_;
};

// A program still running at its deadline is killed with its group; one that
// ends takes with it what it left running in its group.
TEST_F(Runner, WhatAProgramLeavesInItsGroupIsKilled)
{
    {
        ProgramUnderTest late("/bin/sh", dir_.path(), Shell("sleep 60 & echo $!; sleep 60"));
        const Exit exit = late.Finish(Clock::now() + std::chrono::milliseconds(300));
        EXPECT_TRUE(exit.timed_out);
        EXPECT_EQ(exit.status, -1);
        ASSERT_FALSE(late.out().empty());
        EXPECT_TRUE(Ends(std::stoi(late.out())));
    }
    {
        ProgramUnderTest quick("/bin/sh", dir_.path(), Shell("sleep 60 > /dev/null 2>&1 & echo $!; exit 3"));
        const Exit exit = quick.Finish(Clock::now() + std::chrono::seconds(20));
        EXPECT_FALSE(exit.timed_out);
        EXPECT_EQ(exit.status, 3);
        ASSERT_FALSE(quick.out().empty());
        EXPECT_TRUE(Ends(std::stoi(quick.out())));
    }
    // With job control on its terminal a shell puts a job in a group of its
    // own: still in the program's session, and killed with it.
    StartOptions options = Shell("set -m; sleep 60 > /dev/null 2>&1 & echo $!");
    options.in = Stream::Terminal();
    ProgramUnderTest jobs("/bin/sh", dir_.path(), options);
    const Exit exit = jobs.Finish(Clock::now() + std::chrono::seconds(20));
    EXPECT_EQ(exit.status, 0);
    ASSERT_FALSE(jobs.out().empty());
    const pid_t job = std::stoi(jobs.out());
    EXPECT_TRUE(Ends(job));
}

// A program of the host's in `directory`, which the emulator of a cross
// build does not start: its start is the runner's alone.
int HostProgramStatus(const char *program, const char *directory)
{
    StartOptions options;
    options.built_for_target = false;
    ProgramUnderTest run(program, directory, options);
    return run.Wait(Clock::now() + std::chrono::seconds(20)).status;
}

TEST_F(Runner, AProgramThatCannotStartFailsTheTestWithTheReason)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(HostProgramStatus("/nonexistent/program", "/"), 127),
                            "cannot run it: No such file or directory");
    EXPECT_NONFATAL_FAILURE(HostProgramStatus("/bin/sh", "/nonexistent"),
                            "cannot enter its directory: No such file or directory");
}

// The signals have their default actions and none is blocked, whatever the
// test ignores (the runner itself ignores SIGPIPE); descriptors are closed
// or left out, limits as asked.
TEST_F(Runner, TheProgramRunsUnderTheConditionsAsked)
{
    ::signal(SIGINT, SIG_IGN);
    StartOptions options = Shell("exec grep -E '^Sig(Blk|Ign)' /proc/self/status");
    ProgramUnderTest signals("/bin/sh", dir_.path(), options);
    signals.Finish(Clock::now() + std::chrono::seconds(20));
    ::signal(SIGINT, SIG_DFL);
    EXPECT_EQ(signals.out(), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");

    options = Shell("ulimit -n; echo out || echo 'no standard output' >&2");
    options.out = Stream::Closed();
    options.limits = {{RLIMIT_NOFILE, 12}};
    ProgramUnderTest limited("/bin/sh", dir_.path(), options);
    limited.Finish(Clock::now() + std::chrono::seconds(20));
    EXPECT_NE(limited.err().find("no standard output"), std::string::npos) << limited.err();

    options.out = Stream::Pipe();
    ProgramUnderTest counted("/bin/sh", dir_.path(), options);
    counted.Finish(Clock::now() + std::chrono::seconds(20));
    EXPECT_EQ(counted.out(), "12\nout\n");

    // Only the standard three, though the test holds one open that is not
    // closed at an exec (ls lists the one it reads the folder with, too).
    const int inherited = ::dup(2);
    ProgramUnderTest listed("/bin/sh", dir_.path(), Shell("exec ls /proc/self/fd"));
    listed.Finish(Clock::now() + std::chrono::seconds(20));
    ::close(inherited);
    EXPECT_EQ(listed.out(), "0\n1\n2\n3\n");
}

// A fixture that cannot be written fails the test at once, naming the file
// and the reason; and the test's folder goes, though the test left it and a
// folder in it read-only (which only root could otherwise empty).
TEST_F(Runner, AFixtureNotWrittenFailsTheTestAndLeavesNoFolder)
{
    const struct {
        std::string path;
        const char *reason;
    } refused[] = {
        {dir_.file("missing/input"), "No such file or directory"},
        {"/dev/full", "No space left on device"},
    };
    for (const auto &r : refused) {
        try {
            testing_support::WriteFile(r.path, "some text");
            ADD_FAILURE() << r.path << ": the write was not refused";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(r.path + ": " + r.reason), std::string::npos) << error.what();
        }
    }
    std::string left;
    {
        TempDir closed;
        left = closed.path();
        const std::string inner = closed.file("inner");
        ASSERT_EQ(::mkdir(inner.c_str(), 0755), 0);
        testing_support::WriteFile(inner + "/file", "text");
        ASSERT_EQ(::chmod(inner.c_str(), 0555), 0);
        ASSERT_EQ(::chmod(left.c_str(), 0555), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(left)) << left;
}

// Asked to, a test run as root starts the program as the user and group
// nobody, with no supplementary groups. Run by another user, a test's
// programs run as that user, and there is no one else to become.
TEST_F(Runner, TheProgramRunsAsNobodyWhenAsked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a program as the user nobody; this test runs as user "
                     << ::geteuid();
    StartOptions options = Shell("id -u; id -g; id -G");
    options.unprivileged = true;
    ProgramUnderTest nobody("/bin/sh", "/", options); // the test's directory is its own
    EXPECT_EQ(nobody.Finish(Clock::now() + std::chrono::seconds(20)).status, 0);
    EXPECT_EQ(nobody.out(), "65534\n65534\n65534\n");
}

} // namespace
