#include "run_on_terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

bool EndsWith(const std::string &text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

StartOptions OnTerminal(const TerminalOptions &options)
{
    StartOptions start;
    start.arguments = options.arguments;
    start.in = Stream::Terminal();
    start.out = options.output_on_terminal ? Stream::Terminal() : Stream::Pipe();
    start.err = Stream::Pipe();
    start.controlling_terminal = options.controlling;
    return start;
}

} // namespace

bool SameSettings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TerminalSession::TerminalSession(const std::string &program, const std::string &directory,
                                 TerminalOptions options)
    : program_(program, directory, OnTerminal(options))
{
}

template <class Done>
bool TerminalSession::ReadUntil(Done done, std::chrono::milliseconds timeout)
{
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
    const char end_key = static_cast<char>(Settings().c_cc[VEOF]);
    Type(std::string_view(&end_key, 1));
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
    exit_ = program_.Finish(Clock::now() + timeout);
    return exit_.status;
}

} // namespace testing_support
