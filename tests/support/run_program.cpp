/*
 * Gives tests their scratch folders, working directory changes and whole-file reads and writes,
 * and runs programs through ProgramUnderTest. One-shot runs all end in the RunProgram that takes
 * arguments and a descriptor: it starts the program, feeds the input, then waits for the end and
 * copies out what was collected. Session instead keeps its program between calls, so a test can
 * alternate WaitFor and Send before Finish. Folder cleanup and directory changes report trouble as
 * test failures, while WriteFile throws.
 */
#include "run_program.h"

#include <fcntl.h>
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

using Clock = std::chrono::steady_clock;

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lib-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy; the buffer
    // then holds the name actually created.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Check(::mkdtemp(buffer.data()) != nullptr, "mkdtemp");
    path_ = buffer.data();
}

namespace {

// Gives the owner every right on each folder from `path` down, so that what a
// test made read-only (a folder at 0555) can be removed by a user who is not
// root. Links are not followed.
void OpenUpFolders(const std::filesystem::path &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a folder stops here. A path that is
    // missing also returns.
    if (!fs::is_directory(fs::symlink_status(path, error)))
        return;
    // Rights are added before the listing below, since a folder without read and search rights
    // cannot be walked.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
        OpenUpFolders(it->path());
}

} // namespace

// Rights are widened only after a plain removal fails, and the removal is then tried once more.
// The error_code forms matter: an exception leaving a destructor would end the test process.
TempDir::~TempDir()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (!error)
        return;
    OpenUpFolders(path_);
    error.clear();
    std::filesystem::remove_all(path_, error);
    if (error)
        ADD_FAILURE() << "cannot remove the test's folder " << path_ << ": " << error.message();
}

// The working directory belongs to the whole process, so nested objects must end in reverse order
// for each to restore the right one.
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write the test's file " + path + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t got = ::write(fd, content.data() + written, content.size() - written);
        // A signal that arrives before anything is written is no failure; the same bytes are tried
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // errno is saved before close can change it. A write of 0 bytes sets no errno, so it
            // is reported as a full disk instead of looping forever.
            const int reason = got < 0 ? errno : ENOSPC;
            ::close(fd);
            throw std::runtime_error("cannot write the test's file " + path + ": " + std::strerror(reason));
        }
        // write may take fewer bytes than asked: with 10 to write and 4 taken, the next pass
        // starts at offset 4 with 6 left.
        written += static_cast<std::size_t>(got);
    }
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        throw std::runtime_error("cannot write the test's file " + path + ": " + std::strerror(errno));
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
    StartOptions options;
    options.arguments = arguments;
    // With a negative input_fd, options.in keeps its default.
    if (input_fd >= 0)
        options.in = Stream::Descriptor(input_fd);
    ProgramUnderTest run(program, directory, options);
    run.Feed(input);
    // The deadline counts from the program's start, so time spent in Feed uses up part of the
    // timeout.
    const Exit exit = run.Finish(run.started() + timeout);
    return RunResult{run.out(), run.err(), exit.status, exit.timed_out};
}

Session::Session(const std::string &program, const std::string &directory)
    : program_(program, directory, [] {
          // The options are built in a lambda because program_ is constructed in the initializer
          // list, before the body could set them.
          StartOptions options;
          options.err = Stream::Inherited();
          return options;
      }())
{
}

bool Session::WaitFor(std::string_view text, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto ends_with = [&] {
        const std::string &out = program_.out();
        // The size test keeps the subtraction from wrapping below zero. For output of 8 characters
        // and a text of 2, the comparison starts at 6.
        return out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0;
    };
    // The text is checked before the deadline and the closed output, so output already read that
    // ends with it succeeds even with a zero timeout.
    while (!ends_with()) {
        if (!program_.Writing() || Clock::now() >= deadline)
            return false;
        program_.ReadSome(deadline);
    }
    return true;
}

void Session::Send(std::string_view text)
{
    program_.Send(text);
}

int Session::Finish(std::chrono::milliseconds timeout)
{
    // Closing first lets a program that reads until end of input finish by itself instead of
    // waiting until the deadline.
    program_.CloseInput();
    return program_.Finish(Clock::now() + timeout).status;
}

} // namespace testing_support
