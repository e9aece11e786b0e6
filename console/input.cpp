// The reading model. Input comes from one buffer shared by word, number and
// line reads, so that a line can follow words and several answers typed on
// one line answer several prompts in turn. The buffer is refilled with one
// read of whatever the source has, up to its size; before a read that would
// wait, the work the program registered (SetBeforeWait) is done and the
// buffered output written out, so every prompt is visible while it waits.
// An interrupted read is tried again, and a standard input left
// non-blocking by whoever started the program is waited on (poll) where it
// has nothing yet: only a read that gives 0 bytes or fails for another
// reason is the end of input.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "console.h"
#include "console_internal.h"

namespace console {
namespace {

constexpr std::size_t input_capacity = 64 * 1024;
constexpr std::size_t last_word_capacity = 40;

struct Input {
    int fd = 0;
    std::string text; // the whole input when it came from UseInputText
    bool from_text = false;
    char buffer[input_capacity];
    const char *data = buffer; // the window being read: buffer, or text
    std::size_t next = 0;      // first unread byte of the window
    std::size_t filled = 0;    // bytes in the window
    bool exhausted = false;    // the source has nothing more to give
    bool ended = false;        // a read found no input left
};

Input in;
std::string last_word; // at most last_word_capacity + 3 characters
void (*before_wait_hook)() = nullptr;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void KeepWordChar(char c)
{
    if (last_word.size() < last_word_capacity)
        last_word.push_back(c);
    else if (last_word.size() == last_word_capacity)
        last_word.append("...");
}

// True when a read of the input may have to wait: nothing to read yet, or
// poll cannot tell (it fails under an open-file limit of 0).
bool WouldBlock()
{
    pollfd p{in.fd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&p, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready <= 0;
}

// What is done before the program waits for input.
void BeforeWait()
{
    if (before_wait_hook != nullptr)
        before_wait_hook();
    Flush();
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
    if ((detail::OutputPending() || before_wait_hook != nullptr) && WouldBlock())
        BeforeWait();
    for (;;) {
        detail::BeforeRead();
        const ssize_t got = ::read(in.fd, in.buffer, sizeof in.buffer);
        if (got > 0) {
            in.filled = static_cast<std::size_t>(got);
            detail::AfterRead();
            detail::LineEnded();
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking input with nothing yet: the program waits here.
            if (detail::OutputPending() || before_wait_hook != nullptr)
                BeforeWait();
            detail::WaitUntilReady(in.fd, POLLIN);
            continue;
        }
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

namespace detail {

int InputDescriptor()
{
    return in.fd;
}

bool InputFromText()
{
    return in.from_text;
}

} // namespace detail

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

std::string LastWord()
{
    return last_word;
}

} // namespace console
