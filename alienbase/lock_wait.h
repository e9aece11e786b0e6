// The wait for the register's lock: flock on the file's descriptor (shared
// for a listing, exclusive for a write), fair through a turnstile, and
// bounded by a deadline. It is given the descriptor and the table of calls
// at each take, knows nothing else of the register, writes nothing, and
// answers what became of the take.
//
// The turnstile. flock lets a shared lock in beside other shared ones at
// once, so readers that overlap could keep a writer out for ever. A writer
// that must wait therefore holds the turnstile while it waits: a write lock
// of one byte far past any record (an open file description lock, which
// like flock belongs to the descriptor; byte-range locks touch neither flock
// nor a record's bytes). Only a waiting writer ever holds it for longer than
// a look; it lets go once it has the lock. Before it locks, a process looks
// at the turnstile (a writer's first lock of a process excepted, so that a
// single create costs no more calls), and while it is held,
// - a writer waits for it and then holds it in turn, so writers queue;
// - a reader waits until the writer holding it has the lock, then behind
//   that writer's hold, beside the other readers;
// - a reader that finds it held but by no writer (shared byte-range locks
//   alone: other readers' looks, gone in a moment, or any reader of the file
//   holding one) looks again each millisecond, and should they stay, waits
//   for the whole lock (flock exclusive, then shared), so that it never
//   joins readers ahead of a writer that could not show itself there.
//
// Nobody is held up by a process that holds nothing. A holder of the
// turnstile is trusted to get in for `turnstile` (LockTimes) at most: one
// that does not (stopped, slow, or hostile) is passed by, and while the
// turnstile stays held the process no longer waits for it: a writer waits
// in flock and tries to hold the turnstile again every `turnstile`, a reader
// waits for the whole lock. So a process that does not hold the register's
// lock, whatever it does to the turnstile, delays a take by at most
// `turnstile` (20 ms); a stopped waiter holds nothing in flock, where the
// kernel gives the lock only to a process that runs.
//
// The deadline (LockDeadline). A wait gives up once `idle` has passed in
// which the lock was not had and the file did not change (a queue of
// writers, each storing its record, keeps the file changing), and in any
// case `most` after it began, whatever the file does meanwhile. Before it
// gives up it tries once more without waiting, so that a waiter stopped past
// its deadline and continued takes the lock when it is free by then.
//
// SIGALRM. A wait installs its own handler for SIGALRM with sigaction,
// keeping the action it replaces, unblocks the signal, and sets one-shot timers
// (the deadline, the turnstile's trust, a pause); a timer that rings just
// before a blocking call starts would be lost, so the handler sets itself
// ringing again 10 ms later until the wait has looked at the clock and set
// its next timer. On the way out everything is given back in order: the
// timer off, the mask and the handler, and then a timer the program had
// before the wait, with what is left of it (TimerAfterWait).
#ifndef ALIENBASE_LOCK_WAIT_H
#define ALIENBASE_LOCK_WAIT_H

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>

#include "register_settings.h"

enum class LockOutcome {
    had,     // the lock is held
    busy,    // not had: another process holds it (a try), or the wait's pause came
    gave_up, // the deadline came, and one more try found the lock still held
    failed,  // flock failed for a reason other than another holder
};

struct LockAnswer {
    LockOutcome outcome;
    int error = 0; // the errno of a failure
};

// The times of a wait (the program's are in register_settings.h).
struct LockTimes {
    std::chrono::milliseconds idle;      // given up once the file has not changed for this long
    std::chrono::milliseconds most;      // and in any case this long after the wait began
    std::chrono::milliseconds turnstile; // how long a holder of the turnstile is trusted to get in
};

// The deadline rule of one wait, carried across its parts (a wait paused to
// be announced goes on with the same deadline).
class LockDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit LockDeadline(const LockTimes &times) : times_(times) {}
    const LockTimes &Times() const { return times_; }
    bool Started() const { return end_ != Clock::time_point{}; }
    // The wait begins at `now`, the file's stamps as fstat shows them
    // (nullptr when that failed).
    void Start(Clock::time_point now, const struct stat *file);
    // When the rule must be asked again.
    Clock::time_point Next() const { return std::min(end_, quiet_until_); }
    // Asked at Next() or later with the file's stamps now (nullptr when fstat
    // failed, which counts as unchanged): true when the wait is over; else
    // the file changed, and it may go on for `idle` more.
    bool Over(Clock::time_point now, const struct stat *file);

private:
    LockTimes times_;
    Clock::time_point end_{};
    Clock::time_point quiet_until_{};
    struct stat seen_ {};
};

// What a process knows of the register's lock between its takes: one value.
class LockWait {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point no_pause = Clock::time_point::max();

    // Takes the lock of `kind` (LOCK_SH or LOCK_EX) on fd: at once when it is
    // free and no writer queues for it, else waiting as above until it is
    // had, the deadline gives up, or `pause` comes (busy; the take may go on
    // with the same deadline). `writable`: fd is open for writing, which a
    // writer's hold of the turnstile needs (else the writer queues as a
    // reader does).
    LockAnswer Take(int fd, const FileCalls &calls, int kind, bool writable, LockDeadline &deadline,
                    Clock::time_point pause = no_pause);
    // One try that never waits nor looks at the turnstile: had, busy or
    // failed. What the object knows is left as it was.
    static LockAnswer Try(int fd, const FileCalls &calls, int kind);
    // The file was opened again: whether it has byte-range locks is not known.
    void Reopened();
    // The last take failed, and no take has had the lock since.
    bool Refused() const { return state_ == State::refused; }

private:
    enum class State {
        first,        // no take yet: a writer tries flock at once
        looks,        // it looks at the turnstile before it locks
        passes,       // the turnstile's holder did not get in: passed by while it holds it
        no_turnstile, // the file system has no byte-range locks: flock alone
        refused,      // flock failed at the last take
    };
    bool Queued(int fd, const FileCalls &calls);
    LockAnswer Wait(int fd, const FileCalls &calls, int kind, bool writable, LockDeadline &deadline,
                    Clock::time_point pause);
    LockAnswer Noted(LockAnswer answer);

    State state_ = State::first;
};

// A timer the program had when a wait took SIGALRM, as it is to be set
// again after the wait's `spent`: what is left of it, an interval timer
// keeping its phase; `due` when a ring fell due during the wait (it rings at
// once).
struct TimerLeft {
    itimerval timer;
    bool due;
};
TimerLeft TimerAfterWait(const itimerval &before, std::chrono::microseconds spent);

#endif
