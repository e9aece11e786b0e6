#include "run_on_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "run_program.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

bool EndsWith(const std::string &text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Called in the child: a program ended by SIGQUIT (or SIGABRT) leaves no
// core behind in the test's directory.
void LeaveNoCore()
{
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
}

// A word for the shell's command line: between single quotes, each quote in
// it closed, escaped and opened again.
std::string ShellWord(const std::string &word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TerminalSession::TerminalSession(const std::string &program, const std::string &directory,
                                 TerminalOptions options)
{
    ::signal(SIGPIPE, SIG_IGN);
    Check(::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0, "openpty");
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    initial_ = Settings();
    if (!options.shell.empty()) {
        StartShell(CommandLine(program, options.arguments), directory, options.shell);
        return;
    }
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (!options.output_path.empty()) {
        out[1] = ::open(options.output_path.c_str(), O_WRONLY | O_CLOEXEC);
        Check(out[1] >= 0, "open");
    } else if (!options.output_on_terminal) {
        Check(::pipe2(out, O_CLOEXEC) == 0, "pipe");
    }
    if (!options.error_on_terminal)
        Check(::pipe2(err, O_CLOEXEC) == 0, "pipe");

    const std::vector<std::string> words = CommandLine(program, options.arguments);
    const std::vector<char *> argv = ArgumentVector(words);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        BecomeChild(parent, options.controlling);
        if (options.controlling && ::ioctl(slave_, TIOCSCTTY, 0) != 0)
            ::_exit(124);
        LeaveNoCore();
        ::dup2(slave_, 0);
        ::dup2(out[1] >= 0 ? out[1] : slave_, 1);
        ::dup2(err[1] >= 0 ? err[1] : slave_, 2);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (!options.controlling)
        AdoptGroup(pid_);
    CloseFd(out[1]);
    CloseFd(err[1]);
    from_out_ = out[0];
    from_err_ = err[0];
}

void TerminalSession::StartShell(const std::vector<std::string> &words, const std::string &directory,
                                 const std::string &shell)
{
    in_shell_ = true;
    const std::string path = "/bin/" + shell;
    std::vector<std::string> shell_words = {shell};
    if (shell == "bash")
        shell_words.insert(shell_words.end(), {"--norc", "--noprofile", "--noediting"});
    shell_words.push_back("-i");
    const std::vector<char *> argv = ArgumentVector(shell_words);
    const std::string prompt_variable = "PS1=" + std::string(shell_prompt);
    const std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TERM=dumb", prompt_variable, "PS2=> ",
                                            "HISTFILE=", "LC_ALL=C"};
    const std::vector<char *> envp = ArgumentVector(environment);
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        BecomeChild(parent, true);
        if (::ioctl(slave_, TIOCSCTTY, 0) != 0)
            ::_exit(124);
        for (const int signal_number : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGPIPE})
            ::signal(signal_number, SIG_DFL);
        LeaveNoCore();
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(slave_, fd);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    Check(WaitForScreen(shell_prompt), "the shell's first prompt");
    initial_ = Settings();
    std::string command;
    for (const std::string &word : words) {
        if (!command.empty())
            command += ' ';
        command += ShellWord(word);
    }
    Type(command + "\n");
}

TerminalSession::~TerminalSession()
{
    if (in_shell_ && pid_ > 0) {
        // A job of the shell runs in a process group of its own.
        const pid_t job = ::tcgetpgrp(master_);
        if (job > 0 && job != pid_)
            ::kill(-job, SIGKILL);
    }
    if (pid_ > 0) {
        KillGroup(pid_);
        ::waitpid(pid_, nullptr, 0);
    }
    CloseFd(master_);
    CloseFd(slave_);
    CloseFd(from_out_);
    CloseFd(from_err_);
}

void TerminalSession::ReadSome(Clock::time_point deadline)
{
    pollfd fds[3];
    std::string *into[3];
    int *owner[3];
    nfds_t count = 0;
    auto add = [&](int &fd, std::string &text) {
        if (fd < 0)
            return;
        fds[count] = {fd, POLLIN, 0};
        into[count] = &text;
        owner[count++] = &fd;
    };
    add(from_out_, out_);
    add(from_err_, err_);
    add(master_, screen_);
    if (count == 0 || ::poll(fds, count, MillisecondsLeft(deadline)) <= 0)
        return;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(*owner[i], buffer, sizeof buffer);
        if (got > 0)
            into[i]->append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            CloseFd(*owner[i]);
    }
}

template <class Done>
bool TerminalSession::ReadUntil(Done done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline || (from_out_ < 0 && from_err_ < 0 && master_ < 0))
            return false;
        ReadSome(deadline);
    }
    return true;
}

bool TerminalSession::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(out_, text); }, timeout);
}

bool TerminalSession::WaitForError(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(err_, text); }, timeout);
}

bool TerminalSession::WaitForScreen(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(screen_, text); }, timeout);
}

void TerminalSession::Type(std::string_view text)
{
    std::size_t sent = 0;
    while (sent < text.size() && master_ >= 0) {
        const ssize_t wrote = ::write(master_, text.data() + sent, text.size() - sent);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        sent += static_cast<std::size_t>(wrote);
    }
}

void TerminalSession::TypeEndOfInput()
{
    const char end_key = static_cast<char>(Settings().c_cc[VEOF]);
    Type(std::string_view(&end_key, 1));
}

void TerminalSession::TypeControlKey(int which)
{
    const char key = static_cast<char>(Settings().c_cc[which]);
    Type(std::string_view(&key, 1));
}

bool TerminalSession::WaitForEcho(bool on, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The settings change without a byte to read: look again every few
    // milliseconds, reading the screen meanwhile.
    while (((Settings().c_lflag & ECHO) != 0) != on) {
        const auto now = Clock::now();
        if (now >= deadline)
            return false;
        ReadSome(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
    return true;
}

void TerminalSession::Signal(int signal_number)
{
    ::kill(pid_, signal_number);
}

void TerminalSession::HangUp()
{
    CloseFd(master_);
    // The program's side must not stay open here either, or its reads wait
    // for a keyboard that is gone instead of failing.
    CloseFd(slave_);
}

termios TerminalSession::Settings() const
{
    termios settings{};
    Check(::tcgetattr(slave_ >= 0 ? slave_ : master_, &settings) == 0, "tcgetattr");
    return settings;
}

int TerminalSession::Finish(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    if (in_shell_)
        Type("exit\n");
    // Keep reading so that a program with more to say is never stuck on a
    // full pipe or terminal.
    while ((from_out_ >= 0 || from_err_ >= 0) && Clock::now() < deadline)
        ReadSome(deadline);
    const int status = WaitExit(pid_, deadline, &timed_out_, &signal_);
    pid_ = -1;
    // What the terminal still holds for the screen.
    while (master_ >= 0) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        ReadSome(Clock::now());
    }
    return status;
}

} // namespace testing_support
