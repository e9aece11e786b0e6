// The record file: a plain run of records, no header. Record i sits at
// bytes record_size i to record_size (i + 1) - 1; a trailing piece shorter
// than a record is never read as one.
//
// One handle stands for the file: a descriptor opened once (without
// blocking, so that a FIFO cannot hold the open for ever), locked, and then
// checked against the name: when stat of the name no longer shows the
// device and inode that fstat of the descriptor shows, the file was replaced
// or removed before the lock was had, and the handle is closed and opened
// again. Searches and writes go through that descriptor alone, so a write
// lands in the file its search read. Every failure is reported in one line.
//
// The hold. A command takes the handle (DataFileLock) and lets it go when it
// ends. In the shell the handle stays locked for the commands that follow
// without a wait for input, for at most hold_share after the lock was had
// (or as long again as the read of the file into the cache took, after
// it); then the process lets go, stands aside for
// a moment so that a process waiting for the lock gets it, and takes it
// again. A waiting process blocks in flock, so the kernel wakes it when the
// lock is let go. Before every wait for input the handle is let go
// (LetGoOfDataFile), so no person's pause holds anyone up.
//
// A record written stays on the descriptor until it is synced: the handle
// is not closed before its records are (an unlocked handle may be kept for
// that alone).
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "alienbase.h"
#include "console.h"
#include "id_cache.h"
#include "register_file.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records are read in blocks of this many: one read per block rather than
// per record keeps a search of a large register close to the cost of
// copying the file.
constexpr std::size_t block_records = 4096;
// How long commands already read may share one hold of the lock, and how
// long the process then stays away from it: long enough for a process the
// kernel wakes from its wait to take it.
auto hold_share = std::chrono::milliseconds(2);
constexpr auto stand_aside = std::chrono::microseconds(100);
// A person at a terminal is told of a wait longer than this.
constexpr auto notice_after = std::chrono::seconds(1);
// A blocked wait for the lock is woken this often to look at the clock.
constexpr long wait_tick_us = 20000;

int lock_wait_ms = 10000;
std::uint64_t index_limit = record_index_limit;
bool keep_between_commands = false;

struct Handle {
    int fd = -1;
    int locked = 0; // LOCK_SH or LOCK_EX while held, else 0
    bool writable = false;
    int write_error = 0; // why it could not be opened for writing
    struct stat st {};   // as fstat showed it when it was locked
    std::uint64_t size = 0; // bytes, with this process's writes since
    std::uint64_t hold = 0; // the number of this hold of the lock
    Clock::time_point share_ends{};
    bool unsynced = false;  // records written and not yet synced
};

Handle file;
std::uint64_t holds = 0;
int takers = 0; // DataFileLock objects alive
bool directory_unsynced = false;

// What the last search found, so that the same search in a later hold can
// confirm it with one read of its record while the file shows no change.
struct LastFind {
    bool valid = false;
    int id = 0;
    std::uint64_t index = 0;
    std::uint64_t hold = 0;
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    timespec modified{}, changed{};
};
LastFind last_find;

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens the data file with access O_RDONLY or O_RDWR, never blocking (a
// FIFO) and never truncating, creating it when missing; the descriptor, or
// -1 with errno set.
int OpenDataFile(int access)
{
    const int flags = access | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(data_file_name, flags);
    if (fd >= 0 || errno != ENOENT)
        return fd;
    // Created here: its directory entry is synced with the first record
    // written to it. A name that exists by now (another process made it, or
    // it is a link to a missing file) is opened as it stands.
    const int created = ::open(data_file_name, flags | O_CREAT | O_EXCL, 0666);
    if (created >= 0 || errno != EEXIST) {
        directory_unsynced = directory_unsynced || created >= 0;
        return created;
    }
    const int opened = ::open(data_file_name, flags | O_CREAT, 0666);
    directory_unsynced = directory_unsynced || opened >= 0;
    return opened;
}

// Opens the handle for reading and, when the file allows, writing: a file
// that exists but cannot be written is opened read-only, so that it can
// still be listed and searched. False when it cannot be opened (reported).
bool OpenHandle()
{
    file = Handle{};
    file.fd = OpenDataFile(O_RDWR);
    if (file.fd >= 0) {
        file.writable = true;
        return true;
    }
    file.write_error = errno;
    if (errno == EACCES || errno == EPERM || errno == EROFS)
        file.fd = ::open(data_file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        ReportFileError("open", file.write_error);
        return false;
    }
    return true;
}

void CloseHandle()
{
    if (file.fd >= 0)
        ::close(file.fd);
    file = Handle{};
}

void Unlock()
{
    if (file.locked != 0)
        ::flock(file.fd, LOCK_UN);
    file.locked = 0;
}

// Lets go of the lock; the descriptor stays only while its records are
// unsynced.
void LetGo()
{
    if (file.unsynced) {
        Unlock();
        return;
    }
    CloseHandle();
}

void WakeUp(int)
{
}

// Waits for the lock of `kind` on the handle, blocked in flock and woken
// every wait tick to look at the clock. False when another process kept it
// for longer than the wait allows (reported).
bool Lock(int kind, const char *given_up)
{
    file.locked = kind;
    if (::flock(file.fd, kind | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return true; // a file system without flock: go on unlocked, as before
    struct sigaction wake {}, previous_action {};
    wake.sa_handler = WakeUp;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0; // no SA_RESTART: the signal ends the flock call
    ::sigaction(SIGALRM, &wake, &previous_action);
    // Blocked by whoever started the program, it would never end the wait.
    sigset_t alarm_only, previous_mask;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    ::sigprocmask(SIG_UNBLOCK, &alarm_only, &previous_mask);
    const itimerval ticks{{0, wait_tick_us}, {0, wait_tick_us}};
    itimerval previous_timer{};
    ::setitimer(ITIMER_REAL, &ticks, &previous_timer);
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(lock_wait_ms);
    bool told = false, had = false;
    for (;;) {
        if (::flock(file.fd, kind) == 0 || errno != EINTR) {
            had = true; // or a file system without flock, as above
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline)
            break;
        if (!told && now - start >= notice_after) {
            console::Notice(std::string(data_file_name) + " is in use by another process; waiting");
            told = true;
        }
    }
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGALRM, &previous_action, nullptr);
    if (previous_timer.it_value.tv_sec != 0 || previous_timer.it_value.tv_usec != 0)
        ::setitimer(ITIMER_REAL, &previous_timer, nullptr);
    if (had)
        return true;
    file.locked = 0;
    // At a terminal the plain line below says it all.
    if (!console::Interactive())
        ReportFileError("lock", EWOULDBLOCK);
    console::Notice(std::string(data_file_name) + " is in use by another process; " + given_up);
    return false;
}

// Checks the file just locked: a register, and still the one the name leads
// to. 1 when it is, 0 when the name leads elsewhere now (open it again), -1
// when it is no register (reported).
int CheckLocked()
{
    if (::fstat(file.fd, &file.st) != 0) {
        ReportFileError("open", errno);
        return -1;
    }
    if (!S_ISREG(file.st.st_mode)) {
        ReportLine("not a regular file");
        return -1;
    }
    struct stat named {};
    if (::stat(data_file_name, &named) != 0 || named.st_dev != file.st.st_dev || named.st_ino != file.st.st_ino)
        return 0;
    file.size = static_cast<std::uint64_t>(file.st.st_size);
    file.hold = ++holds;
    file.share_ends = Clock::now() + hold_share;
    return 1;
}

// Takes the handle for a command, locked with at least `kind`. False when
// the file cannot be had (reported).
bool Take(int kind, const char *given_up)
{
    if (file.fd >= 0 && file.locked != 0) {
        const bool covers = file.locked == LOCK_EX || kind == LOCK_SH;
        // Within a command, or within the hold's share: the same hold.
        if (covers && (takers > 0 || Clock::now() < file.share_ends))
            return true;
        if (covers) {
            // The share is used up: another process may be waiting.
            Unlock();
            std::this_thread::sleep_for(stand_aside);
        }
        // A shared lock made exclusive may be let go in between, as flock
        // may do: it is a new hold either way.
    }
    // A name that changes under every lock taken is met no more than this
    // many times before the file is taken as it stands.
    for (int tries = 0;; ++tries) {
        if (file.fd < 0 && !OpenHandle())
            return false;
        if (!Lock(kind, given_up)) {
            LetGo();
            return false;
        }
        const int checked = CheckLocked();
        if (checked < 0) {
            SyncWrittenRecords();
            CloseHandle();
            return false;
        }
        if (checked > 0)
            return true;
        if (tries == 100) {
            file.size = static_cast<std::uint64_t>(file.st.st_size);
            file.hold = ++holds;
            return true;
        }
        // Replaced or removed: what was written to it is synced, and the
        // name is opened again.
        SyncWrittenRecords();
        CloseHandle();
    }
}

// Reads whole records of the handle from index first up to `records`,
// handing each block to visit(block, count) until it returns false. False
// when reading failed (reported).
template <class Visit>
bool ReadRecords(std::uint64_t first, std::uint64_t records, Visit visit)
{
    // 128 KiB kept out of the stack; the program has one thread and no
    // search runs inside another, so one block serves them all.
    static unsigned char block[block_records * record_size];
    std::uint64_t offset = first * record_size;
    std::uint64_t left = (records - std::min(first, records)) * record_size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, left));
        std::size_t have = 0;
        while (have < want) {
            const ssize_t got = ::pread(file.fd, block + have, want - have, static_cast<off_t>(offset + have));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                ReportFileError("read", errno);
                return false;
            }
            if (got == 0)
                break; // the file was cut short while it was read
            have += static_cast<std::size_t>(got);
        }
        if (!visit(block, have / record_size) || have < want)
            return true;
        offset += want;
        left -= want;
    }
    return true;
}

// A search the plain way, with no cache: reads from the start up to the
// first record holding id. *index is that record's, or the number of
// records read. False when reading failed.
bool ScanForId(int id, bool *found, std::uint64_t *index)
{
    std::uint64_t read = 0;
    bool hit = false;
    const bool ok = ReadRecords(0, file.size / record_size, [&](const unsigned char *records, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (LittleEndianInt(records + i * record_size) == id) {
                hit = true;
                read += i;
                return false;
            }
        }
        read += n;
        return true;
    });
    *found = hit;
    *index = read;
    return ok;
}

enum class CacheRead { done, no_cache, read_failed };

// Reads the whole file into the id cache for this hold: the ids that still
// match are kept with their table, the rest added. no_cache: the register
// is too large for a cache or the heap refused it, and the caller searches
// without.
CacheRead ReadIntoCache()
{
    const auto start = Clock::now();
    const std::uint64_t records = file.size / record_size;
    if (!id_cache::Expect(records))
        return CacheRead::no_cache;
    std::uint64_t at = 0;
    bool same = true, refused = false;
    int batch[block_records];
    const bool ok = ReadRecords(0, records, [&](const unsigned char *block, std::size_t n) {
        std::size_t batched = 0;
        for (std::size_t i = 0; i < n; ++i, ++at) {
            const int id = LittleEndianInt(block + i * record_size);
            if (same && at < id_cache::Records() && id_cache::IdAt(at) == id)
                continue;
            if (same) {
                id_cache::KeepFirst(at);
                same = false;
            }
            batch[batched++] = id;
        }
        refused = batched > 0 && !id_cache::AddMany(batch, batched);
        return !refused;
    });
    if (!ok) {
        id_cache::Drop();
        return CacheRead::read_failed;
    }
    if (refused)
        return CacheRead::no_cache;
    // A file cut short while it was read is not what its size said.
    id_cache::KeepFirst(at);
    if (at != records)
        return CacheRead::no_cache;
    id_cache::Settle(file.hold);
    // What the read cost is not taken from the hold's share, and the share
    // is as long as the read: a session pays at most half its time reading
    // a large register again, and a waiting process waits the read twice.
    const auto now = Clock::now();
    file.share_ends = now + std::max<Clock::duration>(hold_share, now - start);
    return CacheRead::done;
}

// The last search's find of id, confirmed: in the same hold as it stands,
// in a later one by reading its record again, while the file shows the
// device, inode, size and times it showed then.
bool ConfirmLastFind(int id, std::uint64_t *index)
{
    const LastFind &f = last_find;
    if (!f.valid || f.id != id)
        return false;
    if (f.hold != file.hold &&
        (f.device != file.st.st_dev || f.inode != file.st.st_ino || f.size != file.size ||
         !SameTime(f.modified, file.st.st_mtim) || !SameTime(f.changed, file.st.st_ctim)))
        return false;
    if (f.hold != file.hold) {
        unsigned char record[record_size];
        if (::pread(file.fd, record, record_size, static_cast<off_t>(f.index * record_size)) !=
                static_cast<ssize_t>(record_size) ||
            LittleEndianInt(record) != id)
            return false;
    }
    *index = f.index;
    return true;
}

void NoteFind(int id, std::uint64_t index)
{
    last_find.valid = true;
    last_find.id = id;
    last_find.index = index;
    last_find.hold = file.hold;
    last_find.device = file.st.st_dev;
    last_find.inode = file.st.st_ino;
    last_find.size = file.size;
    last_find.modified = file.st.st_mtim;
    last_find.changed = file.st.st_ctim;
}

} // namespace

void ReportLine(std::string_view text)
{
    std::string line = console::ProgramName();
    line += ": ";
    line += data_file_name;
    line += ": ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void ReportFileError(const char *what, int error)
{
    std::string text = "cannot ";
    text += what;
    text += ": ";
    text += error != 0 ? std::strerror(error) : "unknown error";
    ReportLine(text);
}

void SetLockWait(int milliseconds)
{
    lock_wait_ms = milliseconds;
}

void SetHoldShare(int milliseconds)
{
    hold_share = std::chrono::milliseconds(milliseconds);
}

void SetIndexLimit(std::uint64_t records)
{
    index_limit = records;
}

void KeepDataFileBetweenCommands(bool keep)
{
    keep_between_commands = keep;
}

DataFileLock::DataFileLock(bool exclusive, const char *given_up)
{
    busy_ = !Take(exclusive ? LOCK_EX : LOCK_SH, given_up);
    if (!busy_)
        ++takers;
}

DataFileLock::~DataFileLock()
{
    if (busy_ || --takers > 0 || keep_between_commands)
        return;
    LetGo();
}

std::uint64_t HeldRecords()
{
    return file.size / record_size;
}

bool ReadHeldRecords(std::uint64_t first, const std::function<bool(const unsigned char *, std::size_t)> &visit)
{
    return ReadRecords(first, HeldRecords(), visit);
}

void SyncWrittenRecords()
{
    if (file.unsynced) {
        file.unsynced = false;
        if (::fdatasync(file.fd) != 0)
            ReportFileError("write", errno);
        if (file.locked == 0)
            CloseHandle(); // kept for the sync alone
    }
    if (directory_unsynced) {
        directory_unsynced = false;
        const int dir = ::open(data_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            ReportFileError("write", errno);
        if (dir >= 0)
            ::close(dir);
    }
}

void LetGoOfDataFile()
{
    SyncWrittenRecords();
    if (takers == 0)
        CloseHandle();
}

RecordSlot FindRecordSlot(int id)
{
    RecordSlot slot;
    const DataFileLock lock(false, "nothing was read");
    if (lock.Busy()) {
        id_cache::Drop();
        return slot;
    }
    const std::uint64_t records = file.size / record_size;
    std::uint64_t index = 0;
    if (ConfirmLastFind(id, &index)) {
        slot.ok = slot.found = true;
    } else if (id_cache::SettledFor(file.hold) && id_cache::Records() == records) {
        slot.ok = true;
        slot.found = id_cache::Find(id, &index);
        if (!slot.found)
            index = records;
    } else {
        const CacheRead read = id_cache::FirstSearch() || records > id_cache::max_cached_records
                                   ? CacheRead::no_cache
                                   : ReadIntoCache();
        if (read == CacheRead::done) {
            slot.ok = true;
            slot.found = id_cache::Find(id, &index);
            if (!slot.found)
                index = records;
        } else if (read == CacheRead::no_cache) {
            slot.ok = ScanForId(id, &slot.found, &index);
        }
    }
    if (slot.found)
        NoteFind(id, index);
    // Not found: the slot just past the last whole record, where a create
    // appends.
    slot.full = index >= index_limit;
    slot.index = static_cast<unsigned int>(index);
    slot.writable = file.writable;
    slot.write_error = file.write_error;
    return slot;
}

void ReportRegisterFull()
{
    ReportLine("the register is full; nothing was written");
}

void ReportNotWritable(int error)
{
    ReportFileError("write", error);
}

void ReportNoLongerStored(int id)
{
    ReportLine("ID " + std::to_string(id) + " is no longer stored; nothing was changed");
}

unsigned short ValueExistsInFile(const alien *aln, bool *failed)
{
    const RecordSlot slot = FindRecordSlot(aln->id);
    if (failed != nullptr)
        *failed = !slot.ok;
    return slot.found ? 1 : 0;
}

unsigned int GetLocationValueInFile(const alien *aln, bool *failed, bool *found)
{
    const RecordSlot slot = FindRecordSlot(aln->id);
    if (failed != nullptr)
        *failed = !slot.ok;
    if (found != nullptr)
        *found = slot.found;
    // The last record read: the one found, or else the one before the slot
    // past the end (all ones for an empty file).
    return slot.found ? slot.index : slot.index - 1u;
}

void WriteInFile(const alien *aln, unsigned int location)
{
    const DataFileLock lock(true);
    if (lock.Busy())
        return;
    if (!file.writable)
        return ReportFileError("open", file.write_error);
    unsigned char record[record_size];
    EncodeAlien(aln, record);
    const std::uint64_t offset = std::uint64_t{location} * record_size;
    const std::uint64_t size_before = file.size;
    std::size_t written = 0;
    while (written < record_size) {
        const ssize_t wrote = ::pwrite(file.fd, record + written, record_size - written,
                                       static_cast<off_t>(offset + written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote == 0 ? EIO : errno;
            // An append cut short is cut back, so the file keeps whole
            // records; a failed rewrite in place left its length as it was.
            if (offset + record_size > size_before && written > 0)
                (void)::ftruncate(file.fd, static_cast<off_t>(size_before));
            ReportFileError("write", error);
            id_cache::Drop();
            last_find.valid = false;
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
    file.size = std::max(file.size, offset + record_size);
    file.unsynced = true;
    // The searches that follow in this hold need not read this record back.
    id_cache::NoteWrite(file.hold, location, aln->id);
    if (last_find.index == location && last_find.id != aln->id)
        last_find.valid = false;
}
