#include "program_under_test.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// The steps of the child between fork and exec, named when one fails.
enum class Step : int { parent_gone, group, terminal, streams, limits, user, directory, exec };

const char *StepName(Step step)
{
    switch (step) {
    case Step::parent_gone:
        return "its test ended first";
    case Step::group:
        return "cannot make its process group";
    case Step::terminal:
        return "cannot take the terminal as its controlling terminal";
    case Step::streams:
        return "cannot set its standard descriptors";
    case Step::limits:
        return "cannot set its resource limits";
    case Step::user:
        return "cannot become user nobody";
    case Step::directory:
        return "cannot enter its directory";
    case Step::exec:
        return "cannot run it";
    }
    return "";
}

struct Failure {
    Step step;
    int error;
};

// The words that start program as options ask: the wrapper's, the
// target's emulator for a program built here on a cross build, the
// program's.
std::vector<std::string> Words(const std::string &program, const StartOptions &options)
{
    std::vector<std::string> words = options.wrapper;
    const std::vector<std::string> command =
        options.built_for_target ? CommandLine(program, options.arguments) : [&] {
            std::vector<std::string> plain = {program};
            plain.insert(plain.end(), options.arguments.begin(), options.arguments.end());
            return plain;
        }();
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

std::vector<char *> Pointers(std::vector<std::string> &words)
{
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The processes of session `session`, as /proc lists them.
std::vector<pid_t> SessionMembers(pid_t session)
{
    std::vector<pid_t> members;
    DIR *proc = ::opendir("/proc");
    if (proc == nullptr)
        return members;
    while (const dirent *entry = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string fields;
        if (!std::getline(stat, fields))
            continue;
        // After the command name, in parentheses: state, parent, group, session.
        std::istringstream rest(fields.substr(fields.rfind(')') + 1));
        std::string state;
        long parent = 0, group = 0, sid = 0;
        if (rest >> state >> parent >> group >> sid && sid == session)
            members.push_back(pid);
    }
    ::closedir(proc);
    return members;
}

// A program named without a slash, looked up on PATH as a shell would: done
// before the fork, so that the child calls only what is safe between fork
// and exec in a process that may have other threads.
std::string OnPath(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

// In the child: reports the failed step to the parent and ends.
[[noreturn]] void Fail(int report, Step step)
{
    const Failure failure{step, errno};
    [[maybe_unused]] const ssize_t ignored = ::write(report, &failure, sizeof failure);
    ::_exit(127);
}

// In the child: makes descriptor `target` what `stream` says (source is the
// descriptor that leads there, -1 for a stream closed or inherited).
bool SetStream(int target, const Stream &stream, int source)
{
    if (stream.kind == Stream::Kind::inherited)
        return true;
    if (stream.kind == Stream::Kind::closed)
        return ::close(target) == 0 || errno == EBADF;
    if (source == target) // kept across exec
        return ::fcntl(target, F_SETFD, 0) == 0;
    return ::dup2(source, target) == target;
}

// In the child: every descriptor above the standard three closes at the
// exec (the report pipe stays open until then).
void KeepOnlyStandardDescriptors()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without close_range: the numbers in use are below the limit.
    rlimit limit{};
    const rlim_t highest = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? std::min<rlim_t>(limit.rlim_cur, 65536) : 1024;
    for (int fd = 3; static_cast<rlim_t>(fd) < highest; ++fd)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// In the child: descriptors 3 to 2 + count open on /dev/null.
bool TakeDescriptors(int count)
{
    if (count <= 0)
        return true;
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0)
        return false;
    for (int fd = 3; fd < 3 + count; ++fd)
        if (fd != null && ::dup2(null, fd) != fd)
            return false;
    if (null >= 3 + count)
        ::close(null);
    return true;
}

} // namespace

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

Pipe::Pipe()
{
    int fds[2];
    Check(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
    read_end = fds[0];
    write_end = fds[1];
}

Pipe::~Pipe()
{
    CloseFd(read_end);
    CloseFd(write_end);
}

bool UnderEmulator()
{
#ifdef PROGRAM_EMULATOR
    return true;
#else
    return false;
#endif
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

ProgramUnderTest::ProgramUnderTest(const std::string &program, const std::string &directory,
                                   const StartOptions &options)
{
    // A program that ends early must fail the test, not kill it with a
    // write to its pipe.
    ::signal(SIGPIPE, SIG_IGN);
    const Stream *streams[3] = {&options.in, &options.out, &options.err};
    bool on_terminal = false;
    for (const Stream *stream : streams)
        on_terminal = on_terminal || stream->kind == Stream::Kind::terminal;
    if (on_terminal) {
        Check(::openpty(&master_, &slave_, nullptr, nullptr, nullptr) == 0, "openpty");
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        Check(::tcgetattr(slave_, &terminal_at_start_) == 0, "tcgetattr");
        if (!options.terminal_echo) {
            terminal_at_start_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            Check(::tcsetattr(slave_, TCSANOW, &terminal_at_start_) == 0, "tcsetattr");
        }
    }
    const bool new_session = on_terminal && options.controlling_terminal;
    // The descriptor each standard stream comes from in the child, and the
    // pipes whose other ends the test keeps.
    Pipe in, out, err, report;
    Pipe *pipes[3] = {&in, &out, &err};
    int sources[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        if (streams[i]->kind == Stream::Kind::pipe)
            sources[i] = i == 0 ? pipes[i]->read_end : pipes[i]->write_end;
        else if (streams[i]->kind == Stream::Kind::terminal)
            sources[i] = slave_;
        else if (streams[i]->kind == Stream::Kind::descriptor)
            sources[i] = streams[i]->fd;
    }

    std::vector<std::string> words = Words(program, options);
    words[0] = OnPath(words[0]);
    const std::vector<char *> argv = Pointers(words);
    std::vector<std::string> environment = options.environment;
    const std::vector<char *> envp = Pointers(environment);
    const pid_t parent = ::getpid();
    started_ = Clock::now();
    pid_ = ::fork();
    Check(pid_ >= 0, "fork");
    if (pid_ == 0) {
        int to_parent = report.write_end;
        // The signals a person can send, and those a shell's job would meet,
        // with their default actions whatever the test was started with (a
        // background job ignores SIGINT and SIGQUIT; the test ignores
        // SIGPIPE), and none of them blocked.
        for (int signal_number = 1; signal_number < NSIG; ++signal_number)
            if (signal_number != SIGKILL && signal_number != SIGSTOP)
                ::signal(signal_number, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (new_session ? ::setsid() < 0 : ::setpgid(0, 0) != 0)
            Fail(to_parent, Step::group);
        // Killed with the test, even when the test itself is killed (ctest's
        // timeout) before it can end the group.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            Fail(to_parent, Step::parent_gone);
        if (new_session && ::ioctl(slave_, TIOCSCTTY, 0) != 0)
            Fail(to_parent, Step::terminal);
        for (int i = 0; i < 3; ++i)
            if (!SetStream(i, *streams[i], sources[i]))
                Fail(to_parent, Step::streams);
        // The program starts with its three standard descriptors alone,
        // whatever the test inherited (ctest leaves it some): a limit on
        // descriptors is then the program's own to spend.
        KeepOnlyStandardDescriptors();
        // The report goes on above the descriptors taken.
        if (options.taken_descriptors > 0) {
            to_parent = ::fcntl(to_parent, F_DUPFD_CLOEXEC, 3 + options.taken_descriptors);
            if (to_parent < 0)
                ::_exit(127);
        }
        if (!TakeDescriptors(options.taken_descriptors))
            Fail(to_parent, Step::streams);
        for (const Limit &limit : options.limits) {
            const rlimit value{limit.value, limit.value};
            if (::setrlimit(limit.resource, &value) != 0)
                Fail(to_parent, Step::limits);
        }
        if (options.unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            Fail(to_parent, Step::user);
        if (::chdir(directory.c_str()) != 0)
            Fail(to_parent, Step::directory);
        if (options.environment.empty())
            ::execv(argv[0], argv.data());
        else
            ::execve(argv[0], argv.data(), envp.data());
        Fail(to_parent, Step::exec);
    }
    leads_session_ = new_session;
    CloseFd(report.write_end);
    CloseFd(in.read_end);
    CloseFd(out.write_end);
    CloseFd(err.write_end);
    if (options.in.kind == Stream::Kind::pipe)
        std::swap(to_in_, in.write_end);
    if (options.out.kind == Stream::Kind::pipe)
        std::swap(from_out_, out.read_end);
    if (options.err.kind == Stream::Kind::pipe)
        std::swap(from_err_, err.read_end);

    // The report pipe closes at the exec: then the program runs, in its
    // group, and may be signalled.
    Failure failure{};
    ssize_t got;
    while ((got = ::read(report.read_end, &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    if (got == static_cast<ssize_t>(sizeof failure)) {
        start_failure_ = "cannot start " + program + " in " + directory + ": " + StepName(failure.step) + ": " +
                         std::strerror(failure.error);
        if (!options.may_fail_to_start)
            ADD_FAILURE() << start_failure_;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        Reap(status);
        CloseFd(to_in_);
    }
}

ProgramUnderTest::~ProgramUnderTest()
{
    if (running()) {
        KillAll();
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    for (int *fd : {&to_in_, &from_out_, &from_err_, &master_, &slave_})
        CloseFd(*fd);
}

void ProgramUnderTest::Feed(std::string_view text)
{
    feed_.assign(text);
    fed_ = 0;
    feeding_ = true;
    if (to_in_ >= 0)
        ::fcntl(to_in_, F_SETFL, O_NONBLOCK);
    if (feed_.empty())
        CloseInput();
}

bool ProgramUnderTest::Send(std::string_view text)
{
    std::size_t sent = 0;
    while (sent < text.size() && to_in_ >= 0) {
        const ssize_t wrote = ::write(to_in_, text.data() + sent, text.size() - sent);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            CloseInput();
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    return sent == text.size();
}

void ProgramUnderTest::CloseInput()
{
    CloseFd(to_in_);
    feeding_ = false;
}

void ProgramUnderTest::Type(std::string_view text)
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

void ProgramUnderTest::HangUp()
{
    CloseFd(master_);
    // The program's side must not stay open here either, or its reads wait
    // for a keyboard that is gone instead of failing.
    CloseFd(slave_);
}

bool ProgramUnderTest::ReadSome(Clock::time_point deadline)
{
    pollfd fds[4];
    int *owner[4];
    std::string *into[4];
    nfds_t count = 0;
    auto add = [&](int &fd, short events, std::string *text) {
        if (fd < 0)
            return;
        fds[count] = {fd, events, 0};
        owner[count] = &fd;
        into[count++] = text;
    };
    add(from_out_, POLLIN, &out_);
    add(from_err_, POLLIN, &err_);
    add(master_, POLLIN, &screen_);
    if (feeding_)
        add(to_in_, POLLOUT, nullptr);
    if (count == 0)
        return false;
    if (::poll(fds, count, MillisecondsLeft(deadline)) <= 0)
        return true;
    for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents == 0)
            continue;
        if (into[i] == nullptr) {
            const ssize_t wrote = ::write(to_in_, feed_.data() + fed_, feed_.size() - fed_);
            if (wrote > 0)
                fed_ += static_cast<std::size_t>(wrote);
            // Once the program closed its input the rest is not wanted.
            if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || fed_ == feed_.size())
                CloseInput();
            continue;
        }
        char buffer[65536];
        const ssize_t got = ::read(*owner[i], buffer, sizeof buffer);
        if (got > 0)
            into[i]->append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            CloseFd(*owner[i]);
    }
    return true;
}

void ProgramUnderTest::Signal(int signal_number)
{
    if (running())
        ::kill(pid_, signal_number);
}

void ProgramUnderTest::KillAll()
{
    ::kill(-pid_, SIGKILL);
    if (leads_session_)
        for (const pid_t member : SessionMembers(pid_))
            ::kill(member, SIGKILL);
}

void ProgramUnderTest::Reap(int status)
{
    ended_ = true;
    exit_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    exit_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

Exit ProgramUnderTest::Wait(Clock::time_point deadline)
{
    while (running()) {
        // Seen ended but not yet reaped, so that its id, and so its group's,
        // is not given to another process while the group is killed.
        siginfo_t info{};
        const bool ended = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                           info.si_pid == pid_;
        if (!ended && Clock::now() < deadline) {
            ::usleep(1000);
            continue;
        }
        // At the deadline the program goes with its group, or its session;
        // once it ended, whatever it left behind there does.
        KillAll();
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        Reap(status);
        if (!ended) {
            exit_.status = -1;
            exit_.timed_out = true;
        }
    }
    return exit_;
}

Exit ProgramUnderTest::Finish(Clock::time_point deadline)
{
    // Reading on, so that a program with more to say is never stuck on a
    // full pipe or terminal.
    while (Writing() && Clock::now() < deadline)
        ReadSome(deadline);
    const Exit exit = Wait(deadline);
    // What the terminal still holds for the screen.
    while (master_ >= 0) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            break;
        ReadSome(Clock::now());
    }
    return exit;
}

} // namespace testing_support
