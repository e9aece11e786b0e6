// Running the built alienbase under conditions the usual runner cannot make:
// standard descriptors closed, a file-size limit, standard output on a pipe
// nobody reads. Input comes from a file in the test's directory; output and
// error go to pipes drained by threads of their own (a file would fall under
// the file-size limit too). The child runs in a process
// group of its own, ended whole when it outlives its time.
#ifndef TESTS_PROGRAMS_ALIENBASE_CHILD_H
#define TESTS_PROGRAMS_ALIENBASE_CHILD_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_program.h"

namespace alien_child {

struct Options {
    std::string input;
    bool close_out_and_err = false; // descriptors 1 and 2 closed at start
    bool out_to_closed_pipe = false; // standard output a pipe with no reader
    long file_size_limit = -1;       // RLIMIT_FSIZE in bytes, -1 for none
    long descriptor_limit = -1;      // RLIMIT_NOFILE, -1 for none
    int taken_descriptors = 0;       // descriptors 3 onwards left open on /dev/null at the start
    bool unprivileged = false;       // run as user and group nobody when started as root,
                                     // so that file permissions hold for it
    std::vector<std::string> wrapper; // a program and its arguments run before alienbase (strace)
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

struct Result {
    std::string out;
    std::string err;
    int exit_status = -1; // -1 unless it exited normally
    bool timed_out = false;
    std::chrono::milliseconds took{0};
};

inline Result Run(const std::string &program, const std::string &directory, const Options &options)
{
    const std::string in_path = directory + "/.stdin";
    testing_support::WriteFile(in_path, options.input);
    int dead_pipe[2] = {-1, -1};
    if (options.out_to_closed_pipe && ::pipe2(dead_pipe, O_CLOEXEC) == 0)
        ::close(dead_pipe[0]);
    int out_pipe[2], err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0)
        return Result{};
    std::vector<std::string> words = options.wrapper;
    for (std::string &word : testing_support::CommandLine(program, {}))
        words.push_back(std::move(word));
    const std::vector<char *> argv = testing_support::ArgumentVector(words);
    const pid_t parent = ::getpid();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        testing_support::BecomeChild(parent, false);
        // Ignored signals stay ignored across exec: give the program the
        // defaults it would get from a shell.
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        const int in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
        ::dup2(in, 0);
        ::dup2(options.out_to_closed_pipe ? dead_pipe[1] : out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        if (options.close_out_and_err) {
            ::close(1);
            ::close(2);
        }
        if (options.taken_descriptors > 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            for (int fd = 3; fd < 3 + options.taken_descriptors; ++fd)
                if (fd != null)
                    ::dup2(null, fd);
            if (null >= 3 + options.taken_descriptors)
                ::close(null);
        }
        if (options.descriptor_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.descriptor_limit),
                               static_cast<rlim_t>(options.descriptor_limit)};
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
        if (options.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                               static_cast<rlim_t>(options.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(125);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (dead_pipe[1] >= 0)
        ::close(dead_pipe[1]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    Result result;
    auto drain = [](int fd, std::string *into) {
        char buffer[65536];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;)
            if (got > 0)
                into->append(buffer, static_cast<std::size_t>(got));
            else if (errno != EINTR)
                break;
        ::close(fd);
    };
    std::thread out_reader(drain, out_pipe[0], &result.out);
    std::thread err_reader(drain, err_pipe[0], &result.err);
    if (pid < 0) {
        out_reader.join();
        err_reader.join();
        return result;
    }
    testing_support::AdoptGroup(pid);
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            break;
        if (std::chrono::steady_clock::now() - start > options.timeout) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (!result.timed_out && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    out_reader.join();
    err_reader.join();
    ::unlink(in_path.c_str());
    return result;
}

// The program as the user nobody can start it. A build under a folder that
// others cannot enter (a clone under /root or under mktemp -d) is out of
// nobody's reach; then a copy of the program in `spare`, a folder of the
// test's own that others may pass through, is started instead (under an
// emulator too, which then reads the copy). Empty, with the reason in *why,
// when neither starts as nobody: the temporary folder is private too, or the
// program needs a shared library that lies out of nobody's reach.
inline std::string StartableByNobody(const std::string &program, const testing_support::TempDir &spare,
                                     std::string *why)
{
    Options probe;
    probe.input = "exit\n";
    probe.unprivileged = true;
    ::chmod(spare.path().c_str(), 0711);
    const Result as_built = Run(program, spare.path(), probe);
    if (as_built.exit_status == 0)
        return program;
    const std::string copy = spare.file("alienbase");
    std::error_code error;
    std::filesystem::copy_file(program, copy, error);
    const Result as_copy = Run(copy, spare.path(), probe);
    if (!error && as_copy.exit_status == 0)
        return copy;
    *why = "the user nobody can start neither " + program + " (exit status " +
           std::to_string(as_built.exit_status) + ") nor a copy in " + spare.path() + " (" +
           (error ? error.message() : "exit status " + std::to_string(as_copy.exit_status)) + "); 126 is a folder it cannot enter, 127 a program it cannot start. " + as_copy.err;
    return "";
}

} // namespace alien_child

#endif
