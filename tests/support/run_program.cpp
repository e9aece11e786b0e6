#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe()
    {
        int fds[2];
        Check(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
        read_end = fds[0];
        write_end = fds[1];
    }
};

// Starts program in directory with the three standard streams on the pipes
// (standard input on input_fd instead when that is given).
pid_t Spawn(const std::string &program, const std::vector<std::string> &arguments, const std::string &directory,
            Pipe &in, Pipe &out, Pipe *err, int input_fd = -1)
{
    const std::vector<std::string> words = CommandLine(program, arguments);
    const std::vector<char *> argv = ArgumentVector(words);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    Check(pid >= 0, "fork");
    if (pid == 0) {
        BecomeChild(parent, false);
        ::dup2(input_fd >= 0 ? input_fd : in.read_end, 0);
        ::dup2(out.write_end, 1);
        if (err != nullptr)
            ::dup2(err->write_end, 2);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    AdoptGroup(pid);
    CloseFd(in.read_end);
    CloseFd(out.write_end);
    if (err != nullptr)
        CloseFd(err->write_end);
    return pid;
}

} // namespace

void Check(bool ok, const char *what)
{
    if (!ok)
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void CloseFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::vector<std::string> CommandLine(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<std::string> words;
#ifdef PROGRAM_EMULATOR
    // A program built for another target runs under that target's emulator,
    // as the tests themselves do.
    for (const char *word : {PROGRAM_EMULATOR})
        words.emplace_back(word);
#endif
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

bool UnderEmulator()
{
#ifdef PROGRAM_EMULATOR
    return true;
#else
    return false;
#endif
}

std::vector<char *> ArgumentVector(const std::vector<std::string> &words)
{
    std::vector<char *> argv;
    for (const std::string &word : words)
        argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void BecomeChild(pid_t parent, bool new_session)
{
    // The program meets the signals a person can send with their default
    // action, whatever the test was started with (a shell's background job
    // ignores SIGINT and SIGQUIT), and none of them blocked.
    for (const int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        ::signal(signal_number, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (new_session)
        ::setsid();
    else
        ::setpgid(0, 0);
    // Killed with the test, even when the test itself is killed (ctest's
    // timeout) before it can end the group.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(125);
}

void AdoptGroup(pid_t pid)
{
    // Also done by the child; whichever runs first makes the group exist
    // before the test may signal it.
    ::setpgid(pid, pid);
}

void KillGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL); // in case the child has not made its group yet
}

int WaitExit(pid_t pid, Clock::time_point deadline, bool *killed, int *signal_number)
{
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (Clock::now() >= deadline) {
            KillGroup(pid);
            ::waitpid(pid, &status, 0);
            if (killed != nullptr)
                *killed = true;
            return -1;
        }
        ::usleep(1000);
    }
    // Whatever the program left behind in its group goes with it.
    KillGroup(pid);
    if (signal_number != nullptr)
        *signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lib-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Check(::mkdtemp(buffer.data()) != nullptr, "mkdtemp");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

InDirectory::InDirectory(const std::string &path)
{
    std::error_code error;
    previous_ = std::filesystem::current_path(error).string();
    if (error)
        ADD_FAILURE() << "cannot read the working directory: " << error.message();
    std::filesystem::current_path(path, error);
    if (error)
        ADD_FAILURE() << "cannot change to " << path << ": " << error.message();
}

InDirectory::~InDirectory()
{
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    if (error)
        ADD_FAILURE() << "cannot change back to " << previous_ << ": " << error.message();
}

std::string ReadFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::string &path, std::string_view content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool FileExists(const std::string &path)
{
    return std::filesystem::exists(path);
}

RunResult RunProgram(const std::string &program, const std::string &directory, std::string_view input,
                     std::chrono::milliseconds timeout)
{
    return RunProgram(program, {}, directory, input, timeout);
}

RunResult RunProgramOnInputFile(const std::string &program, const std::string &directory,
                                const std::string &input_path, std::chrono::milliseconds timeout)
{
    const int fd = ::open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(fd >= 0, "open");
    RunResult result = RunProgram(program, {}, directory, "", timeout, fd);
    ::close(fd);
    return result;
}

RunResult RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                     const std::string &directory, std::string_view input, std::chrono::milliseconds timeout,
                     int input_fd)
{
    ::signal(SIGPIPE, SIG_IGN);
    Pipe in, out, err;
    const pid_t pid = Spawn(program, arguments, directory, in, out, &err, input_fd);
    const auto deadline = Clock::now() + timeout;

    RunResult result;
    std::size_t sent = 0;
    int to_child = in.write_end;
    ::fcntl(to_child, F_SETFL, O_NONBLOCK);
    if (input.empty())
        CloseFd(to_child);
    int from_out = out.read_end;
    int from_err = err.read_end;
    while ((from_out >= 0 || from_err >= 0) && Clock::now() < deadline) {
        pollfd fds[3];
        int count = 0;
        int out_index = -1, err_index = -1, in_index = -1;
        if (from_out >= 0) {
            out_index = count;
            fds[count++] = {from_out, POLLIN, 0};
        }
        if (from_err >= 0) {
            err_index = count;
            fds[count++] = {from_err, POLLIN, 0};
        }
        if (to_child >= 0) {
            in_index = count;
            fds[count++] = {to_child, POLLOUT, 0};
        }
        if (::poll(fds, static_cast<nfds_t>(count), MillisecondsLeft(deadline)) <= 0)
            continue;
        char buffer[65536];
        auto drain = [&](int index, int &fd, std::string &into) {
            if (index < 0 || fds[index].revents == 0)
                return;
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                CloseFd(fd);
        };
        drain(out_index, from_out, result.out);
        drain(err_index, from_err, result.err);
        if (in_index >= 0 && fds[in_index].revents != 0) {
            const ssize_t wrote = ::write(to_child, input.data() + sent, input.size() - sent);
            if (wrote > 0)
                sent += static_cast<std::size_t>(wrote);
            if (wrote < 0 && errno != EAGAIN && errno != EINTR)
                sent = input.size(); // the program closed its input; the rest is not wanted
            if (sent == input.size())
                CloseFd(to_child);
        }
    }
    CloseFd(to_child);
    CloseFd(from_out);
    CloseFd(from_err);
    result.exit_status = WaitExit(pid, deadline, &result.timed_out, nullptr);
    return result;
}

Session::Session(const std::string &program, const std::string &directory)
{
    ::signal(SIGPIPE, SIG_IGN);
    Pipe in, out;
    pid_ = Spawn(program, {}, directory, in, out, nullptr);
    to_child_ = in.write_end;
    from_child_ = out.read_end;
}

Session::~Session()
{
    CloseFd(to_child_);
    CloseFd(from_child_);
    if (pid_ > 0) {
        KillGroup(pid_);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool Session::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto ends_with = [&] {
        return out_.size() >= text.size() && out_.compare(out_.size() - text.size(), text.size(), text) == 0;
    };
    while (!ends_with()) {
        if (from_child_ < 0 || Clock::now() >= deadline)
            return false;
        ReadOutput(deadline);
    }
    return true;
}

void Session::ReadOutput(std::chrono::steady_clock::time_point deadline)
{
    pollfd p{from_child_, POLLIN, 0};
    if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0)
        return;
    char buffer[4096];
    const ssize_t got = ::read(from_child_, buffer, sizeof buffer);
    if (got > 0)
        out_.append(buffer, static_cast<std::size_t>(got));
    else if (got == 0 || errno != EINTR)
        CloseFd(from_child_);
}

void Session::Send(std::string_view text)
{
    std::size_t sent = 0;
    while (sent < text.size() && to_child_ >= 0) {
        const ssize_t wrote = ::write(to_child_, text.data() + sent, text.size() - sent);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            CloseFd(to_child_);
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

int Session::Finish(std::chrono::milliseconds timeout)
{
    CloseFd(to_child_);
    const auto deadline = Clock::now() + timeout;
    // Keep reading so that a program with more to say is never stuck on a
    // full pipe.
    while (from_child_ >= 0 && Clock::now() < deadline)
        ReadOutput(deadline);
    const int status = WaitExit(pid_, deadline, nullptr, nullptr);
    pid_ = -1;
    return status;
}

} // namespace testing_support
