// Advisory locking of the data file, so that several alienbase processes can
// share one register: a writer holds the file alone from its existence check
// to its write, and readers share it among themselves.
//
// The lock lives on a descriptor of its own, opened for nothing else, because
// the record operations still open and close the file themselves. flock locks
// belong to the open file description, so those other opens and closes in
// this process leave it alone.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "alienbase.h"
#include "console.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long an operation waits for another process to let go of the file.
// An operation holds it only while it reads and writes, never while waiting
// for the user, so a wait this long means the holder is stuck.
int lock_wait_ms = 10000;
// A person at a terminal is told of a wait longer than this.
constexpr auto notice_after = std::chrono::seconds(1);

void ReportLockError()
{
    const int saved = errno;
    std::string line = "alienbase: ";
    line += data_file_name;
    line += ": cannot lock: ";
    line += std::strerror(saved);
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

} // namespace

void SetLockWait(int milliseconds)
{
    lock_wait_ms = milliseconds;
}

DataFileLock::DataFileLock(bool exclusive, const char *given_up)
{
    // Created when missing, as each record operation would create it. When
    // the file cannot be opened at all there is nothing to share; the
    // operation goes on and reports its own failure, as a single process does.
    fd_ = OpenDataFile(O_RDONLY);
    if (fd_ < 0)
        return;
    // Polled rather than blocking, so that a holder that never lets go costs
    // a bounded wait and an error line, not a hung program.
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(lock_wait_ms);
    auto pause = std::chrono::microseconds(50);
    bool told = false;
    for (;;) {
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return; // a file system without flock: go on unlocked, as before
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        if (!told && now - start >= notice_after) {
            console::Notice(std::string(data_file_name) + " is in use by another process; waiting");
            told = true;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(1000));
    }
    errno = EWOULDBLOCK;
    // At a terminal the plain line below says it all.
    if (!console::Interactive())
        ReportLockError();
    console::Notice(std::string(data_file_name) + " is in use by another process; " + given_up);
    busy_ = true;
}

DataFileLock::~DataFileLock()
{
    // Closing the only descriptor of its open file description releases the lock.
    if (fd_ >= 0)
        ::close(fd_);
}
