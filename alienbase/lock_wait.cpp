// The wait for the register's lock (see lock_wait.h).
#include "lock_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>

#include <cerrno>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// The turnstile's byte: past 2^32 records of 32 bytes.
constexpr off_t turnstile_at = off_t{1} << 40;

constexpr long ring_again_us = 10000;

long long Microseconds(const timeval &value)
{
    return static_cast<long long>(value.tv_sec) * 1000000 + value.tv_usec;
}

timeval Timeval(long long us)
{
    timeval value{};
    value.tv_sec = static_cast<time_t>(us / 1000000);
    value.tv_usec = static_cast<suseconds_t>(us % 1000000);
    return value;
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
        RingAt(Clock::time_point{}, false);
        ::sigprocmask(SIG_SETMASK, &before_mask_, nullptr);
        ::sigaction(SIGALRM, &before_action_, nullptr);
        const TimerLeft left =
            TimerAfterWait(before_timer_, std::chrono::duration_cast<microseconds>(Clock::now() - start_));
        ::setitimer(ITIMER_REAL, &left.timer, nullptr);
        if (left.due)
            ::raise(SIGALRM);
    }
    AlarmForWait(const AlarmForWait &) = delete;
    AlarmForWait &operator=(const AlarmForWait &) = delete;

    // One ring at `at` (at once when it is past); none when `on` is false.
    void RingAt(Clock::time_point at, bool on = true)
    {
        itimerval timer{};
        if (on) {
            const long long us = std::chrono::duration_cast<microseconds>(at - Clock::now()).count();
            timer.it_value = Timeval(us > 0 ? us : 1);
        }
        ::setitimer(ITIMER_REAL, &timer, nullptr);
    }

private:
    Clock::time_point start_;
    itimerval before_timer_{};
    struct sigaction before_action_ {};
    sigset_t before_mask_{};
};

// The turnstile through one descriptor.
class Turnstile {
public:
    Turnstile(int fd, const FileCalls &calls) : fd_(fd), calls_(calls) {}
    ~Turnstile() { LetGo(); }
    Turnstile(const Turnstile &) = delete;
    Turnstile &operator=(const Turnstile &) = delete;

    // Takes it as a writer (held until LetGo), waiting when `wait`.
    bool Hold(bool wait)
    {
        held_ = Set(F_WRLCK, wait);
        return held_;
    }
    // Waits until no writer holds it, and lets go at once.
    bool Pass()
    {
        if (!Set(F_RDLCK, true))
            return false;
        Set(F_UNLCK, false);
        return true;
    }
    bool Held() const { return held_; }
    void LetGo()
    {
        if (held_)
            Set(F_UNLCK, false);
        held_ = false;
    }
    // Whether another descriptor holds it: any lock (`type` F_WRLCK), or a
    // writer's (F_RDLCK, which conflicts with write locks alone). -1 when
    // the file system has no byte-range locks.
    int HeldElsewhere(short type) const
    {
        struct flock range = Range(type);
        if (calls_.fcntl_lock(fd_, F_OFD_GETLK, &range) != 0)
            return -1;
        return range.l_type != F_UNLCK ? 1 : 0;
    }

private:
    static struct flock Range(short type)
    {
        struct flock range {};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = turnstile_at;
        range.l_len = 1;
        return range;
    }
    bool Set(short type, bool wait) const
    {
        struct flock range = Range(type);
        return calls_.fcntl_lock(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
    }

    int fd_;
    const FileCalls &calls_;
    bool held_ = false;
};

// What shows that the file changed.
bool SameStamp(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A byte-range lock refused for a holder, not for want of such locks.
bool Conflict(int error)
{
    return error == EAGAIN || error == EACCES || error == EINTR;
}

} // namespace

TimerLeft TimerAfterWait(const itimerval &before, microseconds spent)
{
    const long long value = Microseconds(before.it_value), interval = Microseconds(before.it_interval);
    if (value == 0)
        return {itimerval{}, false};
    if (value > spent.count())
        return {{before.it_interval, Timeval(value - spent.count())}, false};
    if (interval == 0)
        return {itimerval{}, true};
    // The rings after the one due keep their times.
    return {{before.it_interval, Timeval(interval - (spent.count() - value) % interval)}, true};
}

void LockDeadline::Start(Clock::time_point now, const struct stat *file)
{
    end_ = now + times_.most;
    quiet_until_ = now + times_.idle;
    seen_ = {};
    if (file != nullptr)
        seen_ = *file;
}

bool LockDeadline::Over(Clock::time_point now, const struct stat *file)
{
    if (now >= end_)
        return true;
    if (now < quiet_until_)
        return false;
    if (file == nullptr || SameStamp(*file, seen_))
        return true;
    seen_ = *file;
    quiet_until_ = now + times_.idle;
    return false;
}

LockAnswer LockWait::Try(int fd, const FileCalls &calls, int kind)
{
    if (calls.flock(fd, kind | LOCK_NB) == 0)
        return {LockOutcome::had};
    if (errno == EWOULDBLOCK)
        return {LockOutcome::busy};
    return {LockOutcome::failed, errno};
}

void LockWait::Reopened()
{
    if (state_ == State::no_turnstile)
        state_ = State::looks;
}

LockAnswer LockWait::Noted(LockAnswer answer)
{
    if (answer.outcome == LockOutcome::failed)
        state_ = State::refused;
    else if (answer.outcome == LockOutcome::had && state_ == State::refused)
        state_ = State::looks;
    return answer;
}

// Whether another process holds the turnstile, in any way.
bool LockWait::Queued(int fd, const FileCalls &calls)
{
    if (state_ == State::no_turnstile)
        return false;
    const int held = Turnstile(fd, calls).HeldElsewhere(F_WRLCK);
    if (held < 0)
        state_ = State::no_turnstile;
    else if (held == 0 && state_ == State::passes)
        state_ = State::looks; // the holder passed by is gone
    return held > 0;
}

LockAnswer LockWait::Take(int fd, const FileCalls &calls, int kind, bool writable, LockDeadline &deadline,
                          Clock::time_point pause)
{
    const bool look = kind == LOCK_SH || state_ != State::first;
    if (state_ == State::first)
        state_ = State::looks;
    if (!look || !Queued(fd, calls)) {
        const LockAnswer tried = Try(fd, calls, kind);
        if (tried.outcome != LockOutcome::busy)
            return Noted(tried);
    }
    return Noted(Wait(fd, calls, kind, writable, deadline, pause));
}

LockAnswer LockWait::Wait(int fd, const FileCalls &calls, int kind, bool writable, LockDeadline &deadline,
                          Clock::time_point pause)
{
    AlarmForWait alarm;
    Turnstile turnstile(fd, calls);
    if (!deadline.Started()) {
        struct stat file {};
        const bool seen = calls.fstat(fd, &file) == 0;
        deadline.Start(Clock::now(), seen ? &file : nullptr);
    }
    const auto trust = deadline.Times().turnstile;
    const bool writer = kind == LOCK_EX && writable;
    // At the turnstile, until trust_until: a writer to hold it, a reader to
    // see its writer get in. Then in flock: for `kind`, or, for the whole
    // lock (a reader behind a turnstile it cannot trust).
    const bool queued = Queued(fd, calls);
    bool at_turnstile = queued && state_ != State::passes;
    bool whole = !writer && queued && state_ == State::passes;
    const auto trust_until = Clock::now() + trust;
    auto show_at = Clock::now(); // when a writer in flock next tries to hold the turnstile
    for (;;) {
        if (writer && !at_turnstile && !turnstile.Held() && state_ != State::no_turnstile &&
            Clock::now() >= show_at) {
            if (!turnstile.Hold(false) && !Conflict(errno))
                state_ = State::no_turnstile;
            show_at = Clock::now() + trust;
        }
        auto ring = std::min(deadline.Next(), pause);
        if (at_turnstile)
            ring = std::min(ring, trust_until);
        else if (writer && !turnstile.Held() && state_ != State::no_turnstile)
            ring = std::min(ring, show_at);
        alarm.RingAt(ring);
        if (at_turnstile) {
            // A reader waits for a writer there; shared locks alone are
            // other readers' looks, gone in a moment, unless one stays.
            const int by_writer = writer ? 1 : turnstile.HeldElsewhere(F_RDLCK);
            const int by_any = by_writer != 0 ? by_writer : turnstile.HeldElsewhere(F_WRLCK);
            if (by_any == 0) {
                at_turnstile = false;
                continue;
            }
            if (by_writer == 0 && by_any > 0) {
                const timespec moment{0, 1000000};
                ::nanosleep(&moment, nullptr);
                errno = EINTR;
            } else if (writer ? turnstile.Hold(true) : turnstile.Pass()) {
                at_turnstile = false;
                continue;
            }
            if (errno != EINTR) {
                state_ = State::no_turnstile;
                at_turnstile = false;
                continue;
            }
        } else if (calls.flock(fd, whole ? LOCK_EX : kind) == 0) {
            // Had whole, a reader holds it as it asked: nobody else holds
            // it, so the shared lock cannot be refused.
            if (!whole || kind == LOCK_EX || calls.flock(fd, LOCK_SH | LOCK_NB) == 0)
                return {LockOutcome::had};
            whole = false;
            continue;
        } else if (errno != EINTR) {
            if (!whole)
                return {LockOutcome::failed, errno};
            // Refused the exclusive lock through this descriptor (a file
            // system that lends flock on byte-range locks, a read-only
            // descriptor): waits as it asked.
            whole = false;
            continue;
        }
        const auto now = Clock::now();
        if (at_turnstile && now >= trust_until) {
            // Its holder does not get in: passed by.
            state_ = State::passes;
            at_turnstile = false;
            whole = !writer;
        }
        if (now >= pause)
            return {LockOutcome::busy};
        if (now >= deadline.Next()) {
            struct stat file {};
            const bool seen = calls.fstat(fd, &file) == 0;
            if (deadline.Over(now, seen ? &file : nullptr)) {
                // One more try, for what it waited for.
                turnstile.LetGo();
                LockAnswer last = Try(fd, calls, whole ? LOCK_EX : kind);
                if (last.outcome == LockOutcome::failed && whole)
                    last = Try(fd, calls, kind);
                if (last.outcome == LockOutcome::had && whole && kind == LOCK_SH)
                    last = Try(fd, calls, LOCK_SH);
                return last.outcome == LockOutcome::busy ? LockAnswer{LockOutcome::gave_up} : last;
            }
        }
    }
}
