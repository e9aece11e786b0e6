// Running the built alienbase under conditions the usual runner cannot make:
// standard descriptors closed, a file-size limit, standard output on a pipe
// nobody reads. Input comes from a file, all of it there from the start;
// output and error go to pipes (a file would fall under the file-size limit
// too). It is started as every program under test is (program_under_test.h).
#ifndef TESTS_PROGRAMS_ALIENBASE_CHILD_H
#define TESTS_PROGRAMS_ALIENBASE_CHILD_H

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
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
    bool probe = false; // a start that fails is no failure of the test (see Result::start_failure)
};

struct Result {
    std::string out;
    std::string err;
    int exit_status = -1; // -1 unless it exited normally
    bool timed_out = false;
    std::chrono::milliseconds took{0};
    std::string start_failure; // why it could not be started, for a probe
};

inline Result Run(const std::string &program, const std::string &directory, const Options &options)
{
    using testing_support::Stream;
    // In a folder of its own: the program's folder may be one its test made
    // read-only.
    int in = -1;
    {
        const testing_support::TempDir input_dir;
        const std::string in_path = input_dir.file("stdin");
        testing_support::WriteFile(in_path, options.input);
        in = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
        testing_support::Check(in >= 0, "open");
    }
    int dead_pipe[2] = {-1, -1};
    if (options.out_to_closed_pipe) {
        testing_support::Check(::pipe2(dead_pipe, O_CLOEXEC) == 0, "pipe");
        ::close(dead_pipe[0]);
    }
    testing_support::StartOptions start;
    start.in = Stream::Descriptor(in);
    if (options.close_out_and_err)
        start.out = start.err = Stream::Closed();
    else if (options.out_to_closed_pipe)
        start.out = Stream::Descriptor(dead_pipe[1]);
    if (options.descriptor_limit >= 0)
        start.limits.push_back({RLIMIT_NOFILE, static_cast<rlim_t>(options.descriptor_limit)});
    if (options.file_size_limit >= 0)
        start.limits.push_back({RLIMIT_FSIZE, static_cast<rlim_t>(options.file_size_limit)});
    start.taken_descriptors = options.taken_descriptors;
    start.unprivileged = options.unprivileged;
    start.wrapper = options.wrapper;
    start.may_fail_to_start = options.probe;
    Result result;
    {
        testing_support::ProgramUnderTest run(program, directory, start);
        ::close(in);
        if (dead_pipe[1] >= 0)
            ::close(dead_pipe[1]);
        const testing_support::Exit exit = run.Finish(run.started() + options.timeout);
        result.took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - run.started());
        result.out = run.out();
        result.err = run.err();
        result.exit_status = exit.status;
        result.timed_out = exit.timed_out;
        result.start_failure = run.start_failure();
    }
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
    probe.probe = true;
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
    auto reason = [](const Result &r) {
        return r.start_failure.empty() ? "exit status " + std::to_string(r.exit_status) + ": " + r.err
                                       : r.start_failure;
    };
    *why = "the user nobody can start neither " + program + " (" + reason(as_built) + ") nor a copy in " +
           spare.path() + " (" + (error ? error.message() : reason(as_copy)) + ")";
    return "";
}

} // namespace alien_child

#endif
