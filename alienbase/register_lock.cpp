// The register's lock: flock on the file's descriptor (shared for a
// listing, exclusive for a write), reached through a turnstile so that the
// wait is fair, and waited for with one-shot timers.
//
// The turnstile. flock lets a shared lock in beside other shared ones at
// once, so readers that overlap can keep a writer out for ever. Before it
// locks, a process therefore looks at the turnstile, a byte-range lock
// (open file description locks, which like flock belong to the descriptor)
// on one byte far past any record; a process that must wait for the lock
// waits first for the turnstile, holds it while it waits in flock, and lets
// go of it once it has the lock. A writer holds it exclusively (a write
// lock), a reader shared, so that while a writer waits, no new reader gets
// past the turnstile, and the writer has the lock as soon as the readers
// already in let go. A writer's first lock of a process tries flock at once,
// so that a single create costs no more calls; every later one looks first,
// so that a session that let go at the end of its share does not take the
// lock back before the process waiting for it. Byte-range locks do not
// touch flock ones, nor a record's bytes. Where the file system has none,
// processes wait in flock alone.
//
// The deadline. A wait gives up only once lock_wait_ms has passed in which
// the lock was not had and the file did not change: a queue of writers, each
// storing its record, keeps the file changing, so no create gives up while
// others go on getting the lock; a holder that stopped keeps it still.
//
// SIGALRM. This file is the one place of the program that uses SIGALRM.
// (The console's handlers for the signals that end a program, SIGALRM among
// them, are installed only while input is hidden, which alienbase never
// asks for.) A wait installs its handler, unblocks the signal, and sets
// one-shot timers: the notice at one second, the deadline. A timer that
// rings just before the blocking call starts would be lost, so the handler
// sets itself ringing again 10 ms later until the wait has looked at the
// clock and set its next timer. On the way out everything is given back in
// order: the timer off, then the mask and the handler, and only then a timer
// the program had before the wait, with what was left of it (at least a
// microsecond, so one that was due during the wait still rings).
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>

#include <cerrno>
#include <string>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"
#include "register_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The turnstile's byte: past 2^32 records of 32 bytes.
constexpr off_t turnstile_at = off_t{1} << 40;

constexpr auto notice_after = std::chrono::seconds(1);
constexpr long ring_again_us = 10000;

const FileCalls &Calls()
{
    return Settings().calls;
}

void SetTimer(long long microseconds, const timeval &interval = {})
{
    itimerval timer{};
    timer.it_interval = interval;
    timer.it_value.tv_sec = static_cast<time_t>(microseconds / 1000000);
    timer.it_value.tv_usec = static_cast<suseconds_t>(microseconds % 1000000);
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Rings again shortly. Built once, not on the handler's stack: under an
// emulator a handler's stack may lack the alignment that the compiler's
// vector stores into a local need.
const itimerval ring_again{{0, 0}, {0, ring_again_us}};

void Rang(int)
{
    const int saved_errno = errno;
    ::setitimer(ITIMER_REAL, &ring_again, nullptr);
    errno = saved_errno;
}

// SIGALRM owned by a lock wait, from construction until destruction.
class AlarmForWait {
public:
    AlarmForWait() : start_(Clock::now())
    {
        struct sigaction ring {};
        ring.sa_handler = Rang;
        sigemptyset(&ring.sa_mask);
        ring.sa_flags = 0; // no SA_RESTART: the signal ends the blocking call
        const itimerval off{};
        ::setitimer(ITIMER_REAL, &off, &before_timer_);
        ::sigaction(SIGALRM, &ring, &before_action_);
        // Blocked by whoever started the program, it would never end the wait.
        sigset_t alarm_only;
        sigemptyset(&alarm_only);
        sigaddset(&alarm_only, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarm_only, &before_mask_);
    }
    ~AlarmForWait()
    {
        Off();
        ::sigprocmask(SIG_SETMASK, &before_mask_, nullptr);
        ::sigaction(SIGALRM, &before_action_, nullptr);
        const timeval &value = before_timer_.it_value;
        if (value.tv_sec == 0 && value.tv_usec == 0)
            return;
        const long long had = static_cast<long long>(value.tv_sec) * 1000000 + value.tv_usec;
        const long long spent =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
        SetTimer(had > spent ? had - spent : 1, before_timer_.it_interval);
    }
    AlarmForWait(const AlarmForWait &) = delete;
    AlarmForWait &operator=(const AlarmForWait &) = delete;

    // One ring at `at` (at once when it is past).
    void RingAt(Clock::time_point at)
    {
        const long long us = std::chrono::duration_cast<std::chrono::microseconds>(at - Clock::now()).count();
        SetTimer(us > 0 ? us : 1);
    }
    void Off() { SetTimer(0); }

private:
    Clock::time_point start_;
    itimerval before_timer_{};
    struct sigaction before_action_ {};
    sigset_t before_mask_{};
};

struct flock TurnstileRange(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = turnstile_at;
    range.l_len = 1;
    return range;
}

// What shows that the file changed.
bool SameStamp(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

// True when a process holds the turnstile: one is waiting for the lock.
bool Register::TurnstileBusy()
{
    if (!turnstile_ok_)
        return false;
    struct flock range = TurnstileRange(F_WRLCK);
    if (Calls().fcntl_lock(fd_, F_OFD_GETLK, &range) != 0) {
        turnstile_ok_ = false;
        return false;
    }
    return range.l_type != F_UNLCK;
}

bool Register::Turnstile(int type, bool wait)
{
    struct flock range = TurnstileRange(static_cast<short>(type));
    return Calls().fcntl_lock(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

bool Register::Lock(int kind, const char *given_up)
{
    const bool look = kind == LOCK_SH || !first_take_;
    first_take_ = false;
    if (!look || !TurnstileBusy()) {
        if (Calls().flock(fd_, kind | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            // Had, or a file system without flock, where the file is used
            // unlocked.
            locked_ = kind;
            return true;
        }
    }
    return Wait(kind, given_up);
}

bool Register::Wait(int kind, const char *given_up)
{
    const auto wait_for = std::chrono::milliseconds(Settings().lock_wait_ms);
    // A writer that cannot write waits as a reader: a write lock on the
    // turnstile needs a descriptor open for writing.
    const int queue_as = kind == LOCK_EX && writable_ ? F_WRLCK : F_RDLCK;
    bool had = false;
    {
        AlarmForWait alarm;
        const auto start = Clock::now();
        auto deadline = start + wait_for;
        const auto notice_at = start + notice_after;
        bool told = !console::Interactive();
        struct stat seen {};
        (void)Calls().fstat(fd_, &seen);
        bool queued = false; // the turnstile is held
        for (;;) {
            alarm.RingAt(told ? deadline : std::min(deadline, notice_at));
            if (turnstile_ok_ && !queued) {
                if (Turnstile(queue_as, true)) {
                    queued = true;
                    continue;
                }
                if (errno != EINTR) {
                    turnstile_ok_ = false;
                    continue;
                }
            } else if (Calls().flock(fd_, kind) == 0 || errno != EINTR) {
                had = true; // or a file system without flock, as above
                break;
            }
            const auto now = Clock::now();
            if (!told && now >= notice_at) {
                // Nobody waits on this process while it writes the notice.
                if (queued)
                    Turnstile(F_UNLCK, false);
                queued = false;
                alarm.Off();
                console::Notice(std::string(data_file_name) + " is in use by another process; waiting");
                told = true;
            }
            if (now >= deadline) {
                struct stat look {};
                if (Calls().fstat(fd_, &look) != 0 || SameStamp(look, seen))
                    break;
                seen = look;
                deadline = now + wait_for;
            }
        }
        alarm.Off();
        if (queued)
            Turnstile(F_UNLCK, false);
    }
    if (had) {
        locked_ = kind;
        return true;
    }
    if (quiet_ || given_up == nullptr)
        return false;
    // At a terminal the plain line below says it all.
    if (!console::Interactive())
        ReportError("lock", EWOULDBLOCK);
    console::Notice(std::string(data_file_name) + " is in use by another process; " + given_up);
    return false;
}
