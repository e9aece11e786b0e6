#include "console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

Input in;
Output out;
std::string program_name = "program";
int interactive = -1; // -1 until decided
void (*before_wait_hook)() = nullptr;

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
    for (;;) {
        const int c = Peek();
        if (c < 0 || IsSpace(static_cast<char>(c)))
            return true;
        ++in.next;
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
    std::fputs(line.c_str(), stderr);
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
    if (out.used > 0) {
        WriteAll(out.buffer, out.used);
        out.used = 0;
    }
}

} // namespace console
