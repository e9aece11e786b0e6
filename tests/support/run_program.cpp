/*
 * Gives tests temporary directories, a scoped change of working directory, whole-file helpers and
 * two ways to run a program on pipes. The RunProgram forms all end in the one taking arguments and
 * a descriptor, which feeds the input in one go and collects the output until the program ends.
 * Session keeps the program running instead, so that a test can alternate WaitFor and Send before
 * Finish closes the input.
 */
#include "run_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

using Clock = std::chrono::steady_clock;

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lib-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable copy ending in a null.
    // The directory it makes is open to its owner only.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    Check(::mkdtemp(buffer.data()) != nullptr, "mkdtemp");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    // With an error code a failed removal does not throw, which in a destructor would end the
    // whole test run.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// The working directory belongs to the whole process, so nested objects must go in reverse order
// and other threads see the change too.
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
    // Inserting an empty file sets the stream's fail bit, but the string taken from it is still
    // just empty.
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
    // Links are followed: one whose target is missing counts as absent.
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
    // A directory opens read-only as well; it is the program's reads that then fail.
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
    if (input_fd >= 0)
        options.in = Stream::Descriptor(input_fd);
    ProgramUnderTest run(program, directory, options);
    run.Feed(input);
    // Counted from the program's start, so feeding uses up the same time: after 2 s of it, a 20 s
    // timeout leaves 18 s here.
    const Exit exit = run.Finish(run.started() + timeout);
    return RunResult{run.out(), run.err(), exit.status, exit.timed_out};
}

Session::Session(const std::string &program, const std::string &directory)
    : program_(program, directory, [] {
          // Built inside the initializer because program_ takes its options when it is
          // constructed.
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
        return out.size() >= text.size() && out.compare(out.size() - text.size(), text.size(), text) == 0;
    };
    while (!ends_with()) {
        // Tested after the text, so a program that writes the awaited text and then closes its
        // output still succeeds.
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
    // A program that reads to the end of its input would otherwise wait on until it is killed at
    // the deadline.
    program_.CloseInput();
    return program_.Finish(Clock::now() + timeout).status;
}

} // namespace testing_support
