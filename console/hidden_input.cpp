// Hidden input: the terminal's echo off while a secret is typed, and the
// signals that must not leave it so.
//
// The model. While a HiddenInput lives (and standard input is a terminal)
// `wanted` is set: echo is to be off whenever the program runs in the
// terminal's foreground. `changed` says the terminal now holds `saved` less
// its echo, so `saved` must be given back; it is set only once `saved` is
// complete, so a handler that sees it can give `saved` back. The terminal is
// touched only from the foreground: a program sent on in the background
// leaves it to the shell.
//
// The signals, each handled only where it had its default action (one the
// program was started to ignore stays ignored, one something else handles
// stays with it), and each handler running with all of them held off:
// - those that end a program (SIGINT, SIGTERM, SIGHUP, ...) give the
//   settings back, then end it as they would have, status and core
//   included; of several arriving together the kernel delivers the lowest
//   numbered first, which then ends the program;
// - SIGTSTP (Ctrl-Z) gives them back, stops the program, and hides the echo
//   again once it runs on in the foreground;
// - SIGCONT hides the echo again where a stop the program did not see
//   (SIGSTOP, SIGTTIN) let the shell turn it on; after no stop the terminal
//   is as it was set, and it is left alone.
// After a stop and `fg` the prompt is shown again, so the screen says what
// the program waits for (and so is the hint that typing is hidden): the
// handlers only note it, and the wait before each read shows it, outside any
// handler. The two job-control handlers run without SA_RESTART, so that a
// wait or read they interrupt comes back to look.
//
// The handlers live only while input is hidden: each is installed with
// sigaction, the action it replaces kept, and that action put back when the
// echo is given back.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

#include "console.h"
#include "console_internal.h"

namespace console {
namespace {

// The signals whose default action ends the program and that a person or
// another process sends. Faults (SIGSEGV and the like) are left alone: they
// are for the default action or a sanitizer to report where they happened.
constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF, SIGABRT};
constexpr std::size_t ending_count = sizeof ending_signals / sizeof ending_signals[0];
// All the signals handled while echo is off: the ending ones, then the two
// of job control.
constexpr std::size_t handled_count = ending_count + 2;

// The terminal's settings while echo is off, kept where a handler can reach them.
struct Hidden {
    int depth = 0;   // HiddenInput objects alive
    termios saved{}; // as found
    volatile std::sig_atomic_t wanted = 0;
    volatile std::sig_atomic_t changed = 0;
    // Stopped and brought back to the foreground: the prompt is to be shown again.
    volatile std::sig_atomic_t resumed = 0;
    // "(typing is hidden)" stands after the prompt, and no line was read since.
    bool hint_shown = false;
    int signals[handled_count]{};
    struct sigaction previous[handled_count]{};
    bool installed[handled_count]{};
};

Hidden hidden;

int Terminal()
{
    return detail::InputDescriptor();
}

// A terminal that is not the program's controlling one has no foreground to
// ask about.
bool InForeground()
{
    const pid_t group = ::tcgetpgrp(Terminal());
    return group < 0 || group == ::getpgrp();
}

// Gives the terminal its settings back, when they were changed and the
// program runs in its foreground. Safe in a signal handler.
void GiveBack()
{
    if (hidden.changed != 0 && InForeground()) {
        ::tcsetattr(Terminal(), TCSANOW, &hidden.saved);
        hidden.changed = 0;
    }
}

// Turns the echo off when it is wanted and the program runs in the
// terminal's foreground, taking the settings found as the ones to give back;
// nothing when the terminal is still as it was set. True when it turned the
// echo off. Safe in a signal handler.
bool HideNow()
{
    termios settings{};
    if (hidden.wanted == 0 || !InForeground() || ::tcgetattr(Terminal(), &settings) != 0)
        return false;
    if (hidden.changed != 0 && (settings.c_lflag & ECHO) == 0)
        return false;
    hidden.changed = 0;
    hidden.saved = settings;
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    // `saved` is complete before a handler can see `changed` set.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hidden.changed = 1;
    // TCSANOW keeps what was typed ahead: it is still the answer.
    ::tcsetattr(Terminal(), TCSANOW, &settings);
    return true;
}

// The handler was installed with SA_RESETHAND, so the signal raised again
// here meets the default action once this returns.
void GiveBackAndResignal(int signal_number)
{
    GiveBack();
    ::raise(signal_number);
}

// A stop that the kernel discards (an orphaned process group) comes
// straight back here.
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
    if (HideNow())
        hidden.resumed = 1;
    errno = saved_errno;
}

void HideAgain(int)
{
    const int saved_errno = errno;
    if (HideNow())
        hidden.resumed = 1;
    errno = saved_errno;
}

// Says, after the prompt, that what is typed will not be shown: once for
// each prompt the program waits at with the echo off, and again when a stop
// and `fg` showed the prompt again. Only a standard error on a terminal,
// where a person reads it, is told; a line typed ahead is read without a
// wait, and needs no word.
void ShowHint()
{
    if (hidden.hint_shown || hidden.changed == 0 || !::isatty(2))
        return;
    pollfd p{Terminal(), POLLIN, 0};
    if (::poll(&p, 1, 0) != 0)
        return;
    WriteToDescriptor(2, "(typing is hidden)");
    hidden.hint_shown = true;
}

sigset_t HandledSignals()
{
    sigset_t all;
    sigemptyset(&all);
    for (const int number : ending_signals)
        sigaddset(&all, number);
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
    if (detail::InputFromText() || !Interactive() || ::tcgetattr(Terminal(), &settings) != 0)
        return;
    const sigset_t before = BlockHandled();
    for (std::size_t i = 0; i < handled_count; ++i) {
        const bool ending = i < ending_count;
        const int number = ending ? ending_signals[i] : i == ending_count ? SIGTSTP : SIGCONT;
        struct sigaction action {};
        action.sa_handler = ending ? GiveBackAndResignal : number == SIGTSTP ? GiveBackAndStop : HideAgain;
        action.sa_mask = HandledSignals();
        action.sa_flags = ending ? SA_RESETHAND : 0;
        hidden.signals[i] = number;
        ::sigaction(number, nullptr, &hidden.previous[i]);
        hidden.installed[i] = hidden.previous[i].sa_handler == SIG_DFL;
        if (hidden.installed[i])
            ::sigaction(number, &action, nullptr);
    }
    hidden.resumed = 0;
    hidden.hint_shown = false;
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
    // Input ended at the prompt: the hint's line is ended, unless the end
    // of the program ends it on a standard output that is the terminal.
    if (hidden.hint_shown && !::isatty(1))
        WriteToDescriptor(2, "\n");
    hidden.hint_shown = false;
    hidden.wanted = 0;
    hidden.resumed = 0;
    for (std::size_t i = 0; i < handled_count; ++i)
        if (hidden.installed[i])
            ::sigaction(hidden.signals[i], &hidden.previous[i], nullptr);
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace

namespace detail {

void AfterRead()
{
    // The terminal did not echo the hidden line's newline: show one, so
    // that what comes next starts on a line of its own.
    if (hidden.changed != 0)
        WriteToDescriptor(Terminal(), "\n");
    hidden.hint_shown = false;
}

void BeforeRead()
{
    if (hidden.wanted == 0)
        return;
    // The job-control signals are let in only while ppoll waits, so that one
    // arriving after the look at `resumed` ends the wait rather than finding
    // the program already blocked in its read.
    sigset_t job_control, before;
    sigemptyset(&job_control);
    sigaddset(&job_control, SIGTSTP);
    sigaddset(&job_control, SIGCONT);
    ::sigprocmask(SIG_BLOCK, &job_control, &before);
    for (;;) {
        if (hidden.resumed != 0) {
            hidden.resumed = 0;
            hidden.hint_shown = false;
            // Shown where it was shown: on a standard output that is a terminal.
            if (LineOpen() && !OutputToSink() && ::isatty(1))
                WriteToDescriptor(1, OpenLine());
        }
        // In the background only the read stops the program (SIGTTIN), so
        // that `fg` continues it; a wait there would go on unseen.
        if (!InForeground())
            break;
        ShowHint();
        pollfd p{Terminal(), POLLIN, 0};
        if (::ppoll(&p, 1, nullptr, &before) >= 0 || errno != EINTR)
            break; // a line to read, or no way to wait but the read itself
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace detail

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

} // namespace console
