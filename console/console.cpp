#include "console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "version_text.h"

namespace console {
namespace {

constexpr std::size_t input_capacity = 64 * 1024;
constexpr std::size_t output_capacity = 64 * 1024;

struct Input {
    int fd = 0;
    std::string text; // the whole input when it came from UseInputText
    bool from_text = false;
    char buffer[input_capacity];
    const char *data = buffer; // the window being read: buffer, or text
    std::size_t next = 0;      // first unread byte of the window
    std::size_t filled = 0;    // bytes in the window
    bool exhausted = false; // the source has nothing more to give
    bool ended = false;     // a read found no input left
};

struct Output {
    std::string *sink = nullptr;
    char buffer[output_capacity];
    std::size_t used = 0;
    // The last line written out has no newline yet: a prompt whose answer
    // was already typed ahead, so no echo of its newline followed it.
    bool line_open = false;
    int error = 0; // errno of the first write that failed
};

// The signals whose default action ends the program and that a person or
// another process sends: each gives the terminal its settings back first.
// Faults (SIGSEGV and the like) are left alone: they are for the default
// action or a sanitizer to report where they happened.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT};
constexpr std::size_t ending_count = sizeof ending_signals / sizeof ending_signals[0];
// All the signals handled while echo is off: the ending ones, then the two
// of job control.
constexpr std::size_t handled_count = ending_count + 2;

// The terminal's settings while echo is off, kept where a signal handler
// can reach them.
struct Hidden {
    int depth = 0; // HiddenInput objects alive
    termios saved{}; // as found
    // Echo is to be off whenever the program runs in the terminal's foreground.
    volatile std::sig_atomic_t wanted = 0;
    // The terminal holds `saved` less its echo: `saved` must be given back.
    volatile std::sig_atomic_t changed = 0;
    int signals[handled_count]{};
    struct sigaction previous[handled_count]{};
    bool installed[handled_count]{};
};

constexpr std::size_t last_word_capacity = 40;

Input in;
Output out;
Hidden hidden;
std::string program_name = "program";
std::string last_word; // at most last_word_capacity + 1 characters
int interactive = -1; // -1 until decided
void (*before_wait_hook)() = nullptr;
void (*before_flush_hook)() = nullptr;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void WriteAll(const char *data, std::size_t size)
{
    if (size > 0)
        out.line_open = data[size - 1] != '\n';
    while (size > 0) {
        const ssize_t written = ::write(1, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Nobody is listening any more, or the device is full: the
            // output is lost, and only an option's output reports it.
            if (out.error == 0)
                out.error = errno;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// The terminal did not echo the hidden line's newline: show one, so that
// what comes next starts on a line of its own.
void ShowNewline()
{
    ssize_t written;
    do
        written = ::write(in.fd, "\n", 1);
    while (written < 0 && errno == EINTR);
}

// The terminal is touched only by a program in its foreground: one stopped
// and sent on in the background leaves it to the shell. A terminal that is
// not the program's controlling one has no foreground to ask about.
bool InForeground()
{
    const pid_t group = ::tcgetpgrp(in.fd);
    return group < 0 || group == ::getpgrp();
}

// Gives the terminal its settings back, when they were changed and the
// program runs in its foreground. Safe in a signal handler.
void GiveBack()
{
    if (hidden.changed != 0 && InForeground()) {
        ::tcsetattr(in.fd, TCSANOW, &hidden.saved);
        hidden.changed = 0;
    }
}

// Turns the echo off when it is wanted and the program runs in the
// terminal's foreground, taking the settings found as the ones to give back;
// nothing when the terminal is still as it was set (a SIGCONT that followed
// no stop). Safe in a signal handler.
void HideNow()
{
    termios settings{};
    if (hidden.wanted == 0 || !InForeground() || ::tcgetattr(in.fd, &settings) != 0)
        return;
    if (hidden.changed != 0 && (settings.c_lflag & ECHO) == 0)
        return;
    hidden.changed = 0;
    hidden.saved = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // `saved` is complete before a handler can see `changed` set.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hidden.changed = 1;
    // TCSANOW keeps what was typed ahead: it is still the answer.
    ::tcsetattr(in.fd, TCSANOW, &settings);
}

// Gives the terminal its settings back, then lets the signal end the program
// as it would have: the handler was installed with SA_RESETHAND, so the
// signal raised again here meets the default action once this returns.
void GiveBackAndResignal(int signal_number)
{
    GiveBack();
    ::raise(signal_number);
}

// Ctrl-Z: the terminal gets its settings back while the program is stopped,
// as the shell expects to find them, and the echo goes off again once the
// program runs on in the foreground. A stop that the kernel discards (an
// orphaned process group) comes straight back here.
void GiveBackAndStop(int signal_number)
{
    const int saved_errno = errno;
    GiveBack();
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction mine {};
    ::sigaction(signal_number, &stop, &mine);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    ::raise(signal_number); // pending while the handler blocks it
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr); // stops here until SIGCONT
    ::sigaction(signal_number, &mine, nullptr);
    HideNow();
    errno = saved_errno;
}

void HideAgain(int)
{
    const int saved_errno = errno;
    HideNow();
    errno = saved_errno;
}

sigset_t HandledSignals()
{
    sigset_t all;
    sigemptyset(&all);
    for (std::size_t i = 0; i < ending_count; ++i)
        sigaddset(&all, ending_signals[i]);
    sigaddset(&all, SIGTSTP);
    sigaddset(&all, SIGCONT);
    return all;
}

// Blocks every handled signal while the state they share changes; the mask
// to go back to.
sigset_t BlockHandled()
{
    const sigset_t all = HandledSignals();
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &all, &before);
    return before;
}

void HideEcho()
{
    termios settings{};
    if (in.from_text || !Interactive() || ::tcgetattr(in.fd, &settings) != 0)
        return;
    const sigset_t before = BlockHandled();
    for (std::size_t i = 0; i < handled_count; ++i) {
        const int number = i < ending_count ? ending_signals[i] : i == ending_count ? SIGTSTP : SIGCONT;
        struct sigaction action {};
        action.sa_handler = i < ending_count ? GiveBackAndResignal : number == SIGTSTP ? GiveBackAndStop : HideAgain;
        // Each handler runs with the others held off, so that the settings
        // kept are never half written.
        action.sa_mask = HandledSignals();
        action.sa_flags = i < ending_count ? SA_RESETHAND : SA_RESTART;
        hidden.signals[i] = number;
        ::sigaction(number, nullptr, &hidden.previous[i]);
        // A signal the program was started to ignore stays ignored, and one
        // that something else handles stays with it.
        hidden.installed[i] = hidden.previous[i].sa_handler == SIG_DFL;
        if (hidden.installed[i])
            ::sigaction(number, &action, nullptr);
    }
    hidden.wanted = 1;
    HideNow();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void ShowEcho()
{
    if (hidden.wanted == 0)
        return;
    const sigset_t before = BlockHandled();
    GiveBack();
    hidden.wanted = 0;
    for (std::size_t i = 0; i < handled_count; ++i)
        if (hidden.installed[i])
            ::sigaction(hidden.signals[i], &hidden.previous[i], nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void KeepWordChar(char c)
{
    if (last_word.size() < last_word_capacity)
        last_word.push_back(c);
    else if (last_word.size() == last_word_capacity)
        last_word.append("...");
}

// True when a read of the input would have to wait.
bool WouldBlock()
{
    pollfd p{in.fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0;
}

// Refills the input buffer; false when the source has nothing more.
bool Refill()
{
    if (in.exhausted)
        return false;
    in.next = 0;
    in.filled = 0;
    if (in.from_text) {
        // The whole text is one window, served once.
        in.exhausted = true;
        in.data = in.text.data();
        in.filled = in.text.size();
        return in.filled > 0;
    }
    in.data = in.buffer;
    if ((out.used > 0 || before_wait_hook != nullptr) && WouldBlock()) {
        if (before_wait_hook != nullptr)
            before_wait_hook();
        Flush();
    }
    for (;;) {
        const ssize_t got = ::read(in.fd, in.buffer, sizeof in.buffer);
        if (got > 0) {
            in.filled = static_cast<std::size_t>(got);
            if (hidden.changed != 0)
                ShowNewline();
            // A line typed at a terminal ends with its newline on the
            // screen, after everything written so far.
            if (out.used == 0)
                out.line_open = false;
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        in.exhausted = true;
        return false;
    }
}

// The next byte of input without taking it; -1 at the end of input.
int Peek()
{
    if (in.next == in.filled && !Refill())
        return -1;
    return static_cast<unsigned char>(in.data[in.next]);
}

// Skips white space; false (and the end of input noted) when none is left.
bool SkipSpace()
{
    for (;;) {
        const int c = Peek();
        if (c < 0) {
            in.ended = true;
            return false;
        }
        if (!IsSpace(static_cast<char>(c)))
            return true;
        ++in.next;
    }
}

// Hands each character of the next word to take(c), consuming the word.
template <class Take>
bool ScanWord(Take take)
{
    if (!SkipSpace())
        return false;
    // Only a notice quotes the word, so a piped session does not keep it.
    const bool keep = Interactive();
    if (keep)
        last_word.clear();
    for (;;) {
        const int c = Peek();
        if (c < 0 || IsSpace(static_cast<char>(c)))
            return true;
        ++in.next;
        if (keep)
            KeepWordChar(static_cast<char>(c));
        take(static_cast<char>(c));
    }
}

} // namespace

void StartProgram()
{
    // Each is opened only once every lower one is open, so open() hands
    // back exactly the descriptor that was missing.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void SetBeforeWait(void (*before_wait)())
{
    before_wait_hook = before_wait;
}

void SetBeforeFlush(void (*before_flush)())
{
    before_flush_hook = before_flush;
}

void UseInput(int fd)
{
    in.fd = fd;
    in.from_text = false;
    in.text.clear();
    in.data = in.buffer;
    in.next = in.filled = 0;
    in.exhausted = in.ended = false;
}

void UseInputText(std::string_view text)
{
    UseInput(-1);
    in.from_text = true;
    in.text.assign(text);
}

void UseOutput(std::string *sink)
{
    Flush();
    out.sink = sink;
}

bool EndOfInput()
{
    return in.ended;
}

bool ReadWord(char *buffer, std::size_t size)
{
    std::size_t length = 0;
    const bool got = ScanWord([&](char c) {
        if (length + 1 < size)
            buffer[length++] = c;
    });
    if (!got)
        return false;
    if (size > 0)
        buffer[length] = '\0';
    return true;
}

Number ReadNumber(long long min, long long max, long long *value)
{
    bool negative = false;
    bool valid = true;
    bool any_digit = false;
    bool first = true;
    unsigned long long magnitude = 0;
    const unsigned long long limit = 1ULL << 62; // far beyond any range asked for
    const bool got = ScanWord([&](char c) {
        if (first && min < 0 && (c == '-' || c == '+')) {
            negative = c == '-';
        } else if (c >= '0' && c <= '9') {
            any_digit = true;
            if (magnitude < limit)
                magnitude = magnitude * 10 + static_cast<unsigned long long>(c - '0');
        } else {
            valid = false;
        }
        first = false;
    });
    if (!got)
        return Number::end;
    if (!valid || !any_digit || magnitude >= limit)
        return Number::invalid;
    const long long number =
        negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (number < min || number > max)
        return Number::invalid;
    *value = number;
    return Number::ok;
}

bool AskNumber(std::string_view prompt, long long min, long long max, long long *value)
{
    for (;;) {
        Write(prompt);
        switch (ReadNumber(min, max, value)) {
        case Number::ok:
            return true;
        case Number::invalid:
            if (Interactive())
                Notice(Quoted(LastWord()) + " is not a number from " + std::to_string(min) + " to " +
                       std::to_string(max));
            continue;
        case Number::end:
            return false;
        }
    }
}

bool ReadLine(char *buffer, std::size_t size)
{
    if (size == 0)
        return true;
    std::size_t length = 0;
    while (length + 1 < size) {
        const int c = Peek();
        if (c < 0)
            break;
        ++in.next;
        buffer[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (length == 0 && size > 1) {
        in.ended = true;
        return false;
    }
    buffer[length] = '\0';
    return true;
}

void SetProgramName(std::string_view name)
{
    program_name.assign(name);
}

const std::string &ProgramName()
{
    return program_name;
}

bool Interactive()
{
    if (interactive < 0)
        interactive = ::isatty(0) ? 1 : 0;
    return interactive == 1;
}

void SetInteractive(bool is_interactive)
{
    interactive = is_interactive ? 1 : 0;
}

void Notice(std::string_view text)
{
    if (!Interactive())
        return;
    Flush();
    // Where output and notices share the screen, a notice that follows a
    // prompt answered ahead starts on a line of its own. The newline goes
    // with the notice, so standard output stays as it always is.
    static const bool same_screen = ::isatty(1) && ::isatty(2);
    std::string line;
    line.reserve(program_name.size() + text.size() + 4);
    if (out.line_open && same_screen && out.sink == nullptr)
        line.push_back('\n');
    out.line_open = false;
    line.append(program_name).append(": ").append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string LastWord()
{
    return last_word;
}

std::string Quoted(std::string_view text)
{
    std::string quoted = "'";
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        quoted += code < 0x20 || code == 0x7f ? '?' : c;
    }
    return quoted + "'";
}

HiddenInput::HiddenInput()
{
    if (hidden.depth++ == 0)
        HideEcho();
}

HiddenInput::~HiddenInput()
{
    if (--hidden.depth == 0)
        ShowEcho();
}

namespace {

// Writes out an option's output: 0, or 1 when it could not be written.
int FinishOption()
{
    Flush();
    if (out.error == 0)
        return 0;
    const std::string message = program_name + ": write error: " + std::strerror(out.error) + "\n";
    std::fputs(message.c_str(), stderr);
    return 1;
}

int Refuse(std::string_view what, std::string_view argument)
{
    const std::string message = program_name + ": " + std::string(what) + " " + Quoted(argument) + "\nTry '" +
                                program_name + " --help' for more information.\n";
    std::fputs(message.c_str(), stderr);
    return 2;
}

} // namespace

int HandleArguments(int argc, const char *const *argv, std::string_view usage)
{
    if (argc < 2)
        return -1;
    const std::string_view argument = argv[1];
    if (argument == "--") {
        // The end of the options: what follows would be an operand, and
        // the programs take none.
        return argc == 2 ? -1 : Refuse("extra operand", argv[2]);
    }
    if (argument == "--help" || argument == "-h") {
        Write(usage);
        Write("\n"
              "  -h, --help  show this help and exit\n"
              "  --version   show the version and exit\n"
              "  --          end of the options; nothing may follow\n");
        return FinishOption();
    }
    if (argument == "--version") {
        Write(program_name + LIB_VERSION_TEXT);
        return FinishOption();
    }
    return Refuse("unrecognized argument", argument);
}

void EndProgram()
{
    if (in.ended && !in.from_text && out.sink == nullptr && ::isatty(1))
        WriteChar('\n');
    Flush();
}

void Write(std::string_view text)
{
    if (out.sink != nullptr) {
        out.sink->append(text);
        return;
    }
    if (out.used + text.size() > sizeof out.buffer) {
        Flush();
        if (text.size() > sizeof out.buffer) {
            WriteAll(text.data(), text.size());
            return;
        }
    }
    std::memcpy(out.buffer + out.used, text.data(), text.size());
    out.used += text.size();
}

void WriteChar(char c)
{
    Write(std::string_view(&c, 1));
}

void Flush()
{
    if (before_flush_hook != nullptr)
        before_flush_hook();
    if (out.used > 0) {
        WriteAll(out.buffer, out.used);
        out.used = 0;
    }
}

} // namespace console
