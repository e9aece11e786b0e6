// Running a built program as a user would: in a directory of its own, with
// its standard input, output and error on pipes (started, as every program
// under test is, by program_under_test.h).
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H
#define TESTS_SUPPORT_RUN_PROGRAM_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "program_under_test.h"

namespace testing_support {

// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes, folders a test left read-only included.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// The working directory changed to `path` while the object lives, for tests
// that run a program's functions in-process on files named as the program
// names them; a failed change fails the test.
class InDirectory {
public:
    explicit InDirectory(const std::string &path);
    ~InDirectory();
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;

private:
    std::string previous_;
};

// The whole content of a file, or an empty string when it cannot be read.
std::string ReadFile(const std::string &path);
// Writes content to path, replacing what it held; throws std::runtime_error
// naming the file and the reason when it cannot, which fails the test at
// once.
void WriteFile(const std::string &path, std::string_view content);
bool FileExists(const std::string &path);

struct RunResult {
    std::string out;
    std::string err;
    int exit_status = -1; // -1 when the program did not exit normally
    bool timed_out = false;
};

// Runs `program` in `directory` with `input` as its whole standard input
// (closed after it) and collects everything it writes. A program still
// running after `timeout` is killed and reported as timed out.
RunResult RunProgram(const std::string &program, const std::string &directory, std::string_view input,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20));
// The same with arguments after the program's name, and standard input on
// input_fd (a descriptor of the test's, left open) when that is given.
RunResult RunProgram(const std::string &program, const std::vector<std::string> &arguments,
                     const std::string &directory, std::string_view input,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20), int input_fd = -1);
// The same with standard input opened from input_path (a directory, say).
RunResult RunProgramOnInputFile(const std::string &program, const std::string &directory,
                                const std::string &input_path,
                                std::chrono::milliseconds timeout = std::chrono::seconds(20));

// A program driven the way a person at a terminal drives it: wait for a
// prompt, then type the answer.
class Session {
public:
    // Standard error stays the test's own.
    Session(const std::string &program, const std::string &directory);

    // Waits until the output read so far ends with `text`; false on timeout
    // or when the program closes its output first.
    bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void Send(std::string_view text);
    // Closes the program's input and waits for it to end; its exit status,
    // or -1 when it had to be killed.
    int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Everything the program has written to standard output so far.
    const std::string &output() const { return program_.out(); }

private:
    ProgramUnderTest program_;
};

} // namespace testing_support

#endif
