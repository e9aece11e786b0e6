// Running a built program as a person at a terminal runs it: its standard
// input on a pseudo-terminal, where the test types, and its standard output
// and error on pipes of their own, so that what the terminal displayed (its
// echo of what was typed, and whatever the program wrote to the terminal
// itself) is read apart from what the program printed. The program is
// started as every program under test is (program_under_test.h).
#ifndef TESTS_SUPPORT_RUN_ON_TERMINAL_H
#define TESTS_SUPPORT_RUN_ON_TERMINAL_H

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "program_under_test.h"

namespace testing_support {

struct TerminalOptions {
    // Standard output on the terminal too (then it is part of screen()).
    bool output_on_terminal = false;
    // The terminal is the program's controlling terminal, in a session of
    // its own, as under a shell; without it the program only reads from it.
    bool controlling = true;
    std::vector<std::string> arguments;
};

class TerminalSession {
public:
    TerminalSession(const std::string &program, const std::string &directory, TerminalOptions options = {});
    TerminalSession(const TerminalSession &) = delete;
    TerminalSession &operator=(const TerminalSession &) = delete;

    // Wait until the program's standard output (or error, or the terminal's
    // screen) so far ends with `text`; false on timeout.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForError(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForScreen(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Types text at the keyboard.
    void Type(std::string_view text);
    // Types the end-of-input key (Ctrl-D) at the start of a line.
    void TypeEndOfInput();
    // Sends a signal to the program.
    void Signal(int signal_number);
    // Closes the terminal's keyboard side: the program's reads fail.
    void HangUp();

    // Waits for the program to end, reading on; its exit status, or -1 when
    // a signal ended it (see signal()) or it had to be killed at timeout.
    int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int signal() const { return exit_.signal; }
    bool timed_out() const { return exit_.timed_out; }

    // The terminal's settings now, as the program's side sees them, and as
    // they were before the program started.
    termios Settings() const;
    const termios &initial_settings() const { return program_.terminal_at_start(); }

    const std::string &output() const { return program_.out(); }
    const std::string &error() const { return program_.err(); }
    // Everything the terminal displayed.
    const std::string &screen() const { return program_.screen(); }

private:
    // Reads whatever is there until the deadline passes or `done` holds.
    template <class Done>
    bool ReadUntil(Done done, std::chrono::milliseconds timeout);

    Exit exit_;
    ProgramUnderTest program_;
};

// True when the two settings agree in every flag and control character.
bool SameSettings(const termios &a, const termios &b);

} // namespace testing_support

#endif
