// The console of the three programs: what they print and what they read.
// How input is read is stated at the top of input.cpp, how output is
// written at the top of output.cpp; hidden input, with its signals, has
// hidden_input.cpp, notices notices.cpp, and a program's start and its
// command line program.cpp.
#ifndef CONSOLE_CONSOLE_H
#define CONSOLE_CONSOLE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace console {

// Makes the process safe to run however it was started, before anything
// else: descriptors 0, 1 and 2 are opened on /dev/null where they are
// closed, so no file the program opens later is taken for standard output or
// error; SIGPIPE and SIGXFSZ are ignored, so a reader that went away loses
// only the output and a write beyond the file-size limit fails like any other.
void StartProgram();

// Registers the function called each time the program is about to wait for
// input, just before the buffered output is written out (nullptr for none).
// Work that must be done before a person sees the next prompt goes there.
void SetBeforeWait(void (*before_wait)());
// Registers the function called before every write-out of buffered output
// (a flush, a full buffer, a notice), so that nothing is shown before the
// work it follows is done (nullptr for none).
void SetBeforeFlush(void (*before_flush)());

// Input from a file descriptor (standard input unless told otherwise).
void UseInput(int fd);
// Input from a copy of `text`; its end is the end of input. For harnesses
// and tests that run a program's loop in-process.
void UseInputText(std::string_view text);
// Output appended to *sink instead of written to standard output; nullptr
// goes back to standard output.
void UseOutput(std::string *sink);

// True once a read has found no input left to give. A read that stops at the
// end of input after taking a whole word does not set it.
bool EndOfInput();

// Skips white space, then reads one word: the characters up to the next
// white space or the end of input. At most size - 1 characters are stored,
// followed by a NUL; the rest of the word is consumed and dropped. Returns
// false, leaving the buffer as it was, when input ends before a word starts.
bool ReadWord(char *buffer, std::size_t size);

enum class Number { ok, invalid, end };

// Reads one word and takes it as a decimal number from min to max. A sign
// ('+' or '-') is allowed only when min is negative. A word with any other
// character, or a value outside [min, max], is consumed and gives `invalid`,
// leaving *value alone. `end` when input ends before a word starts.
Number ReadNumber(long long min, long long max, long long *value);

// Prints `prompt` and reads a number from min to max, printing the prompt
// again after every answer that is not one (with a notice that quotes it and
// gives the range). False when input ends first.
bool AskNumber(std::string_view prompt, long long min, long long max, long long *value);

// Reads one line into buffer: at most size - 1 characters, stopping after a
// newline, which is kept, then a NUL. Returns false, leaving the buffer as it
// was, when input ends before any character is read.
bool ReadLine(char *buffer, std::size_t size);

// Notices for a person at a terminal: one line "program: text" on standard
// error for an answer refused or a command that did nothing. They are written
// only while Interactive() holds, so a piped session never sees them, and
// buffered output is written out first so a notice follows what it is about.
// Where standard output and error are both terminals, a notice that follows
// a prompt answered ahead (no newline typed after it) begins with a newline.
void SetProgramName(std::string_view name);
// The name set by SetProgramName, for the program's own lines on standard error.
const std::string &ProgramName();
// One line "program: text" on standard error, in a piped session too: for
// what failed. Written whole, waited on where the stream is non-blocking.
void ErrorLine(std::string_view text);
// True when standard input is a terminal; decided at the first call, or set
// by SetInteractive (for loops run in-process by tests).
bool Interactive();
void SetInteractive(bool interactive);
void Notice(std::string_view text);
// The last word that ReadWord or ReadNumber took while Interactive() held,
// for a notice to quote: its first 40 characters, then "..." when it was
// longer.
std::string LastWord();
// `text` with its control characters (a NUL, an escape) shown as '?', one
// for one, so that it cannot play tricks on the terminal it is shown on.
std::string Shown(std::string_view text);
// Shown(text) between single quotes, as a notice quotes what was typed.
std::string Quoted(std::string_view text);

// While one of these lives, and standard input is a terminal, what is typed
// is not shown: the terminal's echo is off, and a newline is shown after
// each hidden line read, so the next prompt starts on a line of its own. The
// terminal's settings are given back when it goes, and on the way out
// whenever a signal ends the program meanwhile (SIGINT, SIGQUIT, SIGTERM,
// SIGHUP, and the other signals sent to end a program), which the signal
// then does as it would have, core and status included. Under job control
// the settings are given back while the program is stopped (Ctrl-Z), and the
// echo goes off again before it reads on in the foreground, where the last
// prompt is shown again on a standard output that is a terminal. Where
// standard error is a terminal, "(typing is hidden)" is written there after
// each prompt the program waits at with the echo off, and again after `fg`.
// Standard output is not touched otherwise. A notice about a hidden answer
// must give the reason alone, never the answer: LastWord() holds it, for the
// reason to be found.
class HiddenInput {
public:
    HiddenInput();
    ~HiddenInput();
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;
};

// The command line of a program that takes no arguments but the two every
// program knows. Returns -1 when there are none, or only "--" (the end of
// the options): the program runs. Else handles them and returns the exit
// status: "--help" (or "-h") prints `usage`, then the program's own
// `options` (lines as "  --check     what it does\n"), those every program
// knows and the name of its manual page, to standard output, 0;
// "--version" prints the program's name and the project's
// version, 0; either gives 1, with "program: write error: reason" on
// standard error, when its output cannot be written (a reader gone is no
// error, as for all output). An argument after "--"
// is an operand, which no program takes ("extra operand"), and anything else
// is an unrecognized argument: both are refused on standard error, quoted as
// notices quote, 2. Only the first argument is looked at, and the one after
// a first "--".
int HandleArguments(int argc, const char *const *argv, std::string_view usage, std::string_view options = {});

// The last step of every program: writes out what is buffered, after a
// newline when input has ended, standard output is a terminal and its last
// line is open (a prompt), so the shell's prompt that follows starts on a
// line of its own. Returns the exit
// status: `status`, or 1 when standard output could not be written.
int EndProgram(int status);

void Write(std::string_view text);
// Writes all of text to fd at once, unbuffered, going on after an
// interruption, a short write or a full non-blocking stream; 0, or the errno
// of the write that failed.
int WriteToDescriptor(int fd, std::string_view text);
void WriteChar(char c);
// Writes out whatever is buffered.
void Flush();
// True once a write to standard output failed (said on standard error as
// it did); what followed was dropped. A reader gone is no failure.
bool OutputFailed();

} // namespace console

#endif
