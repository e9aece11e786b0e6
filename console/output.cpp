// The writing model. What the program prints is gathered in one buffer and
// written out to standard output just before the program would wait for
// input (so every prompt is visible while it waits), when the buffer fills,
// on Flush and at the end; a long piped session costs few writes. The
// buffer holds 64 KiB where standard output is a terminal and 1 MiB
// elsewhere: a program whose work must be on stable storage before the
// output that follows it leaves (SetBeforeFlush) syncs once a write-out, so
// a piped session syncs a sixteenth as often. A write
// goes on after an interruption, after a short write (a full pipe, a writer
// stopped and continued) from the byte where it stopped, and on a standard
// output left non-blocking by whoever started the program it waits (poll)
// instead of dropping the rest: what is written out arrives whole, in order.
//
// The first write that fails for any other reason ends the output: it is
// said once on standard error ("program: write error: reason"), what follows
// is dropped, and the program goes on doing what its input asks, so a
// failing output never costs a record; EndProgram then gives status 1. A
// reader that closed its end (EPIPE; SIGPIPE is ignored) is no error: it
// stopped reading by choice, as `head` does, and whether a write meets the
// closed end or comes before it is a matter of timing. The output then ends
// silently and the exit status is what it would have been.
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console.h"
#include "console_internal.h"

namespace console {
namespace {

constexpr std::size_t output_capacity = 1024 * 1024;
constexpr std::size_t terminal_capacity = 64 * 1024;
// The open line kept for ShowPromptAgain: a prompt is far shorter.
constexpr std::size_t open_line_capacity = 512;

struct Output {
    std::string *sink = nullptr;
    char buffer[output_capacity];
    std::size_t used = 0;
    // The last line written out has no newline yet: a prompt whose answer
    // was already typed ahead, so no echo of its newline followed it.
    bool line_open = false;
    std::string open_line; // that line's text, its last bytes when long
    bool ended = false;    // a write failed or met a reader gone: nothing more is written
    int error = 0;         // errno of the write that failed; EPIPE is not kept
};

Output out;
void (*before_flush_hook)() = nullptr;

// The part of the buffer in use: decided at the first write.
std::size_t Capacity()
{
    static const std::size_t capacity = ::isatty(1) ? terminal_capacity : output_capacity;
    return capacity;
}

void KeepOpenLine(const char *data, std::size_t size)
{
    const void *newline = size > 0 ? ::memrchr(data, '\n', size) : nullptr;
    if (newline != nullptr) {
        const char *after = static_cast<const char *>(newline) + 1;
        out.open_line.assign(after, static_cast<std::size_t>(data + size - after));
    } else {
        out.open_line.append(data, size);
    }
    if (out.open_line.size() > open_line_capacity)
        out.open_line.erase(0, out.open_line.size() - open_line_capacity);
}

void WriteAll(const char *data, std::size_t size)
{
    if (size == 0)
        return;
    out.line_open = data[size - 1] != '\n';
    KeepOpenLine(data, size);
    if (out.ended)
        return;
    const int error = WriteToDescriptor(1, std::string_view(data, size));
    if (error == 0)
        return;
    out.ended = true;
    if (error == EPIPE)
        return;
    out.error = error;
    ErrorLine(std::string("write error: ") + std::strerror(error));
}

} // namespace

namespace detail {

void WaitUntilReady(int fd, short events)
{
    pollfd p{fd, events, 0};
    if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
        return;
    const timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
}


void LineEnded()
{
    if (out.used == 0) {
        out.line_open = false;
        out.open_line.clear();
    }
}

bool LineOpen()
{
    return out.line_open;
}

std::string_view OpenLine()
{
    return out.open_line;
}

bool OutputToSink()
{
    return out.sink != nullptr;
}

bool OutputPending()
{
    return out.used > 0;
}

} // namespace detail

int WriteToDescriptor(int fd, std::string_view text)
{
    const char *data = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            detail::WaitUntilReady(fd, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

void SetBeforeFlush(void (*before_flush)())
{
    before_flush_hook = before_flush;
}

void UseOutput(std::string *sink)
{
    Flush();
    out.sink = sink;
}

void Write(std::string_view text)
{
    if (out.sink != nullptr) {
        out.sink->append(text);
        return;
    }
    if (out.used + text.size() > Capacity()) {
        Flush();
        if (text.size() > Capacity()) {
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

bool OutputFailed()
{
    return out.error != 0;
}

int EndProgram(int status)
{
    // A line a notice ended (its newline went to the screen with it) needs
    // no other.
    const bool line_open = out.used > 0 ? out.buffer[out.used - 1] != '\n' : out.line_open;
    if (EndOfInput() && !detail::InputFromText() && out.sink == nullptr && ::isatty(1) && line_open)
        WriteChar('\n');
    Flush();
    return OutputFailed() ? 1 : status;
}

} // namespace console
