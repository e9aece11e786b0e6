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

#include "LibVersion.h"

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
};

// The terminal's settings while echo is off, kept where a signal handler
// can reach them.
struct Hidden {
    int depth = 0; // HiddenInput objects alive
    termios saved{};
    volatile std::sig_atomic_t changed = 0; // `saved` must be given back
    struct sigaction previous[3]{};
};

constexpr int hiding_signals[3] = {SIGINT, SIGTERM, SIGHUP};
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
    while (size > 0) {
        const ssize_t written = ::write(1, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // nobody is listening any more; the output is lost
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

// Gives the terminal its settings back, then lets the signal end the program
// as it would have: the handler was installed with SA_RESETHAND, so the
// signal raised again here meets the default action once this returns.
void RestoreAndResignal(int signal_number)
{
    if (hidden.changed != 0)
        ::tcsetattr(in.fd, TCSANOW, &hidden.saved);
    hidden.changed = 0;
    ::raise(signal_number);
}

void HideEcho()
{
    termios settings{};
    if (in.from_text || !Interactive() || ::tcgetattr(in.fd, &settings) != 0)
        return;
    hidden.saved = settings;
    for (std::size_t i = 0; i < 3; ++i) {
        struct sigaction action {};
        action.sa_handler = RestoreAndResignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(hiding_signals[i], nullptr, &hidden.previous[i]);
        // A signal the program was started to ignore stays ignored.
        if (hidden.previous[i].sa_handler != SIG_IGN)
            ::sigaction(hiding_signals[i], &action, nullptr);
    }
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // `saved` is complete before a handler can see `changed` set.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hidden.changed = 1;
    // TCSANOW keeps what was typed ahead: it is still the answer.
    ::tcsetattr(in.fd, TCSANOW, &settings);
}

void ShowEcho()
{
    if (hidden.changed == 0)
        return;
    ::tcsetattr(in.fd, TCSANOW, &hidden.saved);
    hidden.changed = 0;
    for (std::size_t i = 0; i < 3; ++i)
        ::sigaction(hiding_signals[i], &hidden.previous[i], nullptr);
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
    std::string line;
    line.reserve(program_name.size() + text.size() + 3);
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

int HandleArguments(int argc, const char *const *argv, std::string_view usage)
{
    if (argc < 2)
        return -1;
    const std::string_view argument = argv[1];
    if (argument == "--help" || argument == "-h") {
        Write(usage);
        Write("\n"
              "  -h, --help  show this help and exit\n"
              "  --version   show the version and exit\n");
        Flush();
        return 0;
    }
    if (argument == "--version") {
        Write(program_name + " " + LIB_VERSION_STRING "\n");
        Flush();
        return 0;
    }
    const std::string message = program_name + ": unrecognized argument '" + std::string(argument) +
                                "'\nTry '" + program_name + " --help' for more information.\n";
    std::fputs(message.c_str(), stderr);
    return 2;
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
