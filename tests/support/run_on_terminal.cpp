/*
 * Runs a program on a pseudo-terminal, either started there directly or typed as a command line at
 * an interactive shell, and lets a test type to it and wait for what it shows. The constructor
 * does the start, and in the shell case returns only after the prompt has appeared and the command
 * has been typed. The waits share one loop that reads through the underlying runner and looks at
 * the text collected so far. Finish comes last, since it ends the shell and collects the exit
 * status.
 */
#include "run_on_terminal.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// The size test comes first because the unsigned subtraction would wrap for a shorter text. An
// empty end matches at once.
bool EndsWith(const std::string &text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A word for the shell's command line: between single quotes, each quote in
// it closed, escaped and opened again.
std::string ShellWord(const std::string &word)
{
    // For example, it's becomes 'it'\''s', and an empty word becomes '', which the shell still
    // passes as an argument.
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int OpenOutput(const TerminalOptions &options)
{
    if (!options.shell.empty() || options.output_path.empty())
        return -1;
    // Without O_CREAT or O_TRUNC the file must already exist and keeps its old content; a FIFO
    // blocks here until it has a reader.
    const int fd = ::open(options.output_path.c_str(), O_WRONLY | O_CLOEXEC);
    Check(fd >= 0, "open");
    return fd;
}

// How the program starts: at the terminal itself, or the shell that the
// test then types its command line at, interactive with job control, with
// no start-up files and a clean environment.
StartOptions OnTerminal(const TerminalOptions &options, int output_file)
{
    StartOptions start;
    start.in = start.out = start.err = Stream::Terminal();
    // A program ended by SIGQUIT (or SIGABRT) leaves no core behind in the
    // test's directory.
    start.limits = {{RLIMIT_CORE, 0}};
    // This branch returns early, so the output, error, echo and controlling choices below have no
    // effect under a shell.
    if (!options.shell.empty()) {
        start.built_for_target = false;
        if (options.shell == "bash")
            start.arguments = {"--norc", "--noprofile", "--noediting"};
        // bash wants its long options before the single-letter ones, so -i goes last.
        start.arguments.push_back("-i");
        start.environment = {"PATH=/usr/bin:/bin", "TERM=dumb", "PS1=" + std::string(shell_prompt), "PS2=> ",
                             "HISTFILE=", "LC_ALL=C"};
        return start;
    }
    start.arguments = options.arguments;
    // An output file wins over output_on_terminal.
    if (output_file >= 0)
        start.out = Stream::Descriptor(output_file);
    else if (!options.output_on_terminal)
        start.out = Stream::Pipe();
    if (!options.error_on_terminal)
        start.err = Stream::Pipe();
    start.controlling_terminal = options.controlling;
    start.terminal_echo = options.echo;
    return start;
}

} // namespace

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Members are initialised in the order the class declares them, so output_file_ has to stand
// before program_, whose start uses it.
TerminalSession::TerminalSession(const std::string &program, const std::string &directory,
                                 TerminalOptions options)
    : output_file_(OpenOutput(options)),
      program_(options.shell.empty() ? program : "/bin/" + options.shell, directory,
               OnTerminal(options, output_file_)),
      in_shell_(!options.shell.empty()), initial_(program_.terminal_at_start())
{
    CloseFd(output_file_);
    if (!in_shell_)
        return;
    Check(WaitForScreen(shell_prompt), "the shell's first prompt");
    // Taken again after the prompt, because the shell may have changed the settings, and before
    // the command is typed, because the program may too.
    initial_ = Settings();
    std::string command;
    for (const std::string &word : CommandLine(program, options.arguments)) {
        if (!command.empty())
            command += ' ';
        command += ShellWord(word);
    }
    command += '\n';
    Type(command);
}

template <class Done>
bool TerminalSession::ReadUntil(Done done, std::chrono::milliseconds timeout)
{
    // One deadline covers all the reads. The condition is tested before the clock, so text already
    // collected succeeds even with no time left.
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline || !program_.ReadSome(deadline))
            return false;
    }
    return true;
}

bool TerminalSession::WaitForOutput(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(output(), text); }, timeout);
}

bool TerminalSession::WaitForError(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(error(), text); }, timeout);
}

bool TerminalSession::WaitForScreen(std::string_view text, std::chrono::milliseconds timeout)
{
    return ReadUntil([&] { return EndsWith(screen(), text); }, timeout);
}

void TerminalSession::Type(std::string_view text)
{
    program_.Type(text);
}

void TerminalSession::TypeEndOfInput()
{
    TypeControlKey(VEOF);
}

void TerminalSession::TypeControlKey(int which)
{
    // The key is looked up in the current settings, so one that was remapped still works.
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
        // With 12 ms left the waits last at most 5, 5 and 2 ms.
        program_.ReadSome(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
    return true;
}

void TerminalSession::Signal(int signal_number)
{
    program_.Signal(signal_number);
}

void TerminalSession::HangUp()
{
    program_.HangUp();
}

termios TerminalSession::Settings() const
{
    termios settings{};
    Check(::tcgetattr(program_.terminal(), &settings) == 0, "tcgetattr");
    return settings;
}

int TerminalSession::Finish(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // A bare exit passes on the last command's status, so a program ended by SIGINT gives 130
    // here, but -1 when started directly.
    if (in_shell_)
        Type("exit\n");
    exit_ = program_.Finish(deadline);
    return exit_.status;
}

} // namespace testing_support
