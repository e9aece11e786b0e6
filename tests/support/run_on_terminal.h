// Running a built program as a person at a terminal runs it: its standard
// input on a pseudo-terminal, where the test types, and its standard output
// and error on pipes of their own, so that what the terminal displayed (its
// echo of what was typed, and whatever the program wrote to the terminal
// itself) is read apart from what the program printed. Or started from an
// interactive shell with job control on that terminal, where Ctrl-Z, `fg`
// and Ctrl-\ do what they do for a person. The program, or the shell, is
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
    // Standard error on the terminal too (then it is part of screen()).
    bool error_on_terminal = false;
    // False: the terminal's echo is off when the program starts.
    bool echo = true;
    // Standard output opened from this file (such as /dev/full) instead.
    std::string output_path;
    std::vector<std::string> arguments;
    // "bash" or "sh": the program is started by typing its command line at
    // the prompt of this shell, run interactively with job control, with no
    // start-up files, a clean environment and shell_prompt as its prompt.
    // The terminal is the shell's controlling one, and the program's standard
    // output and error go to it; the options above play no part.
    std::string shell;
};

// The prompt of a shell session.
inline constexpr std::string_view shell_prompt = "test-shell$ ";

class TerminalSession {
public:
    TerminalSession(const std::string &program, const std::string &directory, TerminalOptions options = {});

    // Wait until the program's standard output (or error, or the terminal's
    // screen) so far ends with `text`; false on timeout.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForError(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool WaitForScreen(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Types text at the keyboard.
    void Type(std::string_view text);
    // Types the end-of-input key (Ctrl-D) at the start of a line.
    void TypeEndOfInput();
    // Types the key that the terminal's settings give to c_cc[which]: VSUSP
    // (Ctrl-Z), VQUIT (Ctrl-\), VINTR (Ctrl-C), VEOF (Ctrl-D).
    void TypeControlKey(int which);
    // Waits until the terminal's echo is on (or off); false on timeout.
    bool WaitForEcho(bool on, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Sends a signal to the program (in a shell session, to the shell).
    void Signal(int signal_number);
    // The program's process (in a shell session, the shell's).
    pid_t pid() const { return program_.pid(); }
    // Closes the terminal's keyboard side: the program's reads fail.
    void HangUp();

    // Waits for the program to end, reading on; its exit status, or -1 when
    // a signal ended it (see signal()) or it had to be killed at timeout. In
    // a shell session, types `exit` at the shell's prompt and waits for the
    // shell: its status is the last command's.
    int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    int signal() const { return exit_.signal; }
    bool timed_out() const { return exit_.timed_out; }

    // The terminal's settings now, as the program's side sees them, and as
    // they were before the program started (in a shell session, as the shell
    // left them at its first prompt).
    termios Settings() const;
    const termios &initial_settings() const { return initial_; }

    const std::string &output() const { return program_.out(); }
    const std::string &error() const { return program_.err(); }
    // Everything the terminal displayed.
    const std::string &screen() const { return program_.screen(); }

private:
    // Reads whatever is there until the deadline passes or `done` holds.
    template <class Done>
    bool ReadUntil(Done done, std::chrono::milliseconds timeout);

    // Standard output's file, open while the program starts.
    int output_file_ = -1;
    ProgramUnderTest program_;
    bool in_shell_ = false;
    termios initial_{};
    Exit exit_;
};

// True when the two settings agree in every flag and control character.
bool SameSettings(const termios &a, const termios &b);

} // namespace testing_support

#endif
