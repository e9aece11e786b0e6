// The record file: a plain run of records, no header. Record i sits at
// bytes record_size i to record_size (i + 1) - 1; a trailing piece shorter
// than a record is never read as one.
//
// One descriptor stands for the file: opened once (without blocking, so that
// a FIFO cannot hold the open for ever), locked, and then checked against the
// name: when stat of the name no longer shows the device and inode that
// fstat of the descriptor shows, the file was replaced or removed before the
// lock was had, and it is closed and opened again. Searches and writes go
// through that descriptor alone, so a write lands in the file its search
// read. A record written keeps the descriptor open until it is synced.
//
// The hold. In the shell, commands already read share one hold of the lock
// for at most hold_share_ms after it was had (or as long again as reading
// the file into the index took, after it); the hold ends sooner before any
// output is written out and before any wait for input (the program's hooks,
// alienbase.h), so nobody else waits on a reader of this program's output or
// on a person.
#include "register_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "console.h"
#include "record.h"
#include "register_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// Records are read in blocks of this many: one read per block rather than
// per record keeps a search of a large register close to the cost of
// copying the file.
constexpr std::size_t block_records = 4096;
// How long a session that let go at the end of its share stays away from
// the lock: long enough for a process the kernel wakes from its wait to take
// it.
constexpr auto stand_aside = std::chrono::microseconds(100);
// A wait for the lock longer than this is announced at a terminal.
constexpr auto notice_after = std::chrono::seconds(1);

// 128 KiB kept out of the stack; the program has one thread and no read
// runs inside another, so one block serves them all.
unsigned char block[block_records * record_size];

const FileCalls &Calls()
{
    return Settings().calls;
}

// What a read of the records from index 0 has met with id 0: the last run
// of holes, and the first record with id 0 that is no hole. Looked at only
// for records with id 0, so that a scan pays nothing for the others.
struct ZerosSeen {
    std::uint64_t run_start = 0, run_end = 0; // the last run of holes
    std::uint64_t listing_end = Register::no_index;

    // The record at index has id 0: true when it is a hole.
    bool Hole(std::uint64_t index, const unsigned char *record)
    {
        if (!IsHole(record)) {
            listing_end = std::min(listing_end, index);
            return false;
        }
        if (run_end != index)
            run_start = index;
        run_end = index + 1;
        return true;
    }
    // Where the last record that is no hole ends, in a file of `records`.
    std::uint64_t RecordsEnd(std::uint64_t records) const
    {
        return (run_end == records ? run_start : records) * record_size;
    }
};

} // namespace

void ReportLine(std::string_view text)
{
    // Through the console, which waits where standard error is non-blocking.
    std::string line = data_file_name;
    line += ": ";
    line += text;
    console::ErrorLine(line);
}

namespace {
std::uint64_t store_failures = 0;
} // namespace

void NoteStoreFailed()
{
    ++store_failures;
}

std::uint64_t StoreFailures()
{
    return store_failures;
}

Register::~Register()
{
    Sync();
    Close();
}

void Register::Report(std::string_view text)
{
    // A full pipe or a stopped terminal on standard error must not keep
    // others from the file: the lock goes first. Every report ends the
    // command's work on the file.
    Unlock();
    if (mode_ == Mode::look)
        return;
    // A line on standard error follows the sync of the records stored
    // before it too, as every write of standard output does.
    if ((unsynced_ & unsynced_records) != 0 && fd_ >= 0) {
        unsynced_ &= ~unsynced_records;
        if (Calls().fdatasync(fd_) != 0) {
            NoteStoreFailed();
            ReportLine(std::string("stored, but could not be synced: ") + std::strerror(errno));
        }
    }
    SyncFolder();
    ReportLine(text);
}

void Register::ReportError(const char *what, int error)
{
    std::string text = "cannot ";
    text += what;
    text += ": ";
    text += error != 0 ? std::strerror(error) : "unknown error";
    Report(text);
}

// Opens the file for reading and, when the file allows, writing: a file that
// exists but cannot be written is opened read-only, so that it can still be
// listed and searched. Never blocking (a FIFO), never truncating; created
// when missing if `create`, but never through a link (OpenName). In append
// mode, so that an append lands where the file ends as the kernel writes it,
// even beside a program that appends without the lock. The descriptor is 3
// or above, so that no output meant for a standard stream reaches the file.
// False when it cannot be opened (reported).
bool Register::Open(bool create)
{
    if (!create)
        return OpenToRead();
    const int flags = O_RDWR | O_APPEND | O_NONBLOCK | O_CLOEXEC;
    access_ = Access::appending;
    lock_.Reopened();
    write_error_ = 0;
    fd_ = OpenName(flags);
    if (fd_ == -1 && errno == ENOENT && create) {
        // Created here: its folder's entry is synced with the first record
        // written to it. O_EXCL never follows a link: a name that exists by
        // now (another process made it, or it is a link to a missing file)
        // is opened as it stands.
        fd_ = Calls().open(data_file_name, flags | O_CREAT | O_EXCL, 0666);
        if (fd_ >= 0) {
            unsynced_ |= unsynced_folder;
        } else if (errno == EEXIST) {
            fd_ = OpenName(flags);
            if (fd_ == -1 && errno == ENOENT) {
                Report("is a link to no file; nothing is created through a link");
                fd_ = -2;
            }
        }
    }
    if (fd_ == -1) {
        access_ = Access::read_only;
        write_error_ = errno;
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            fd_ = OpenName(O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd_ >= 0) {
        fd_ = Above(fd_);
        if (fd_ >= 0) {
            state_ = State::open;
            return true;
        }
        ReportError("open", errno);
    } else if (fd_ == -1) {
        ReportError("open", write_error_);
    }
    fd_ = -1;
    return false;
}

// Opens the register's name with flags (never O_CREAT). A link is followed
// only when it is the user's own, root's, or that of the folder's owner (the
// rule the kernel keeps for links in shared sticky folders, here in every
// folder), and only to a file that exists: nothing is created through a
// link. The descriptor, or -1 with errno, or -2 when the name is a link not
// followed (reported).
int Register::OpenName(int flags)
{
    const int fd = Calls().open(data_file_name, flags | O_NOFOLLOW, 0);
    if (fd >= 0 || errno != ELOOP)
        return fd;
    struct stat link {};
    if (Calls().lstat(data_file_name, &link) != 0)
        return -1;
    if (!S_ISLNK(link.st_mode)) {
        // Replaced by a file since: opened as one.
        return Calls().open(data_file_name, flags | O_NOFOLLOW, 0);
    }
    const uid_t user = ::geteuid();
    // A folder whose owner cannot be told lends its owner no trust.
    struct stat folder {};
    const uid_t folder_owner = Calls().stat(data_folder, &folder) == 0 ? folder.st_uid : user;
    if (link.st_uid != user && link.st_uid != 0 && link.st_uid != folder_owner) {
        Report("is a link of another user; not followed");
        return -2;
    }
    const int through = Calls().open(data_file_name, flags, 0);
    if (through < 0)
        return -1;
    // The link looked at is the one opened through: a link put in its place
    // meanwhile is not followed.
    struct stat again {};
    const bool looked = Calls().lstat(data_file_name, &again) == 0;
    const int error = errno;
    if (looked && again.st_dev == link.st_dev && again.st_ino == link.st_ino)
        return through;
    Calls().close(through);
    errno = error;
    if (!looked)
        return -1;
    Report("is a link that changed while it was opened; not followed");
    return -2;
}

// fd moved to a number above the standard ones, where it had one of them
// (a program started with a standard stream closed, and no /dev/null to
// put in its place). -1 with errno when that failed.
int Register::Above(int fd)
{
    if (fd > 2)
        return fd;
    const int high = Calls().dup_above(fd);
    const int error = errno;
    Calls().close(fd);
    errno = error;
    return high;
}

// Opens the file read-only, for a reader that must change nothing: never
// created, and not opened at all unless the name leads to a regular file,
// since an open is itself an act on a FIFO (it lets a writer blocked in its
// open go on) or a device. A name given to a FIFO between the stat and the
// open is refused by the check after the lock.
bool Register::OpenToRead()
{
    access_ = Access::read_only;
    lock_.Reopened();
    write_error_ = EBADF;
    struct stat named {};
    if (Calls().stat(data_file_name, &named) != 0) {
        ReportError("open", errno);
        return false;
    }
    if (S_ISDIR(named.st_mode)) {
        ReportError("open", EISDIR);
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        Report("not a regular file");
        return false;
    }
    fd_ = OpenName(O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0)
        fd_ = Above(fd_);
    if (fd_ >= 0) {
        state_ = State::open;
        return true;
    }
    if (fd_ == -1)
        ReportError("open", errno);
    fd_ = -1;
    return false;
}

void Register::Close()
{
    if (fd_ >= 0)
        Calls().close(fd_);
    fd_ = -1;
    state_ = State::closed;
    hold_ = 0;
    unsynced_ &= ~unsynced_records;
}

void Register::DropWhatTheHoldKnew()
{
    index_hold_ = 0;
    found_.hold = 0;
    tail_.hold = 0;
}

void Register::Unlock()
{
    if (Held()) {
        Calls().flock(fd_, LOCK_UN);
        state_ = State::open;
    }
    hold_ = 0;
}

void Register::LetGo()
{
    if ((unsynced_ & unsynced_records) != 0) {
        Unlock();
        return;
    }
    Close();
}

// Checks the file just locked: a register, and still the one the name leads
// to. 1 when it is, 0 when the name leads elsewhere now (open it again), -1
// when it is no register (*error the errno, or 0 for a file of another kind).
int Register::Check(int *error)
{
    if (Calls().fstat(fd_, &st_) != 0) {
        *error = errno;
        return -1;
    }
    if (!S_ISREG(st_.st_mode)) {
        *error = 0;
        return -1;
    }
    struct stat named {};
    if (Calls().stat(data_file_name, &named) != 0 || named.st_dev != st_.st_dev || named.st_ino != st_.st_ino)
        return 0;
    return 1;
}

void Register::StartHold()
{
    size_ = static_cast<std::uint64_t>(st_.st_size);
    hold_ = ++holds_;
    share_ends_ = Clock::now() + std::chrono::milliseconds(Settings().hold_share_ms);
}

Taken Register::Take(Hold kind, Mode mode)
{
    const int want = kind == Hold::exclusive ? LOCK_EX : LOCK_SH;
    end_seen_ = false;
    mode_ = mode;
    if (wait_.has_value()) {
        // The take after `waiting`: the same wait goes on.
    } else if (Held()) {
        const bool covers = state_ == State::held_exclusive || kind == Hold::shared;
        // Within the hold's share: the same hold.
        if (covers && Clock::now() < share_ends_)
            return Taken::had;
        // The share is used up (another process may be waiting), or a
        // shared lock is to be made exclusive: a new hold either way. A
        // process waiting in flock without the turnstile (flock(1), any
        // program that locks the file its own way) is woken as the lock
        // goes: it is given a moment to take it before this one looks again.
        // A look takes its chance at once.
        const bool used_up = covers;
        Unlock();
        if (used_up && mode != Mode::look)
            std::this_thread::sleep_for(stand_aside);
    }
    // A name that changes under every lock taken is met no more than this
    // many times before the file is taken as it stands.
    for (int tries = 0;; ++tries) {
        if (state_ == State::closed && !Open(mode == Mode::command)) {
            wait_.reset();
            return Taken::failed;
        }
        const Taken locked = Lock(want, mode);
        if (locked == Taken::waiting)
            return locked;
        if (locked != Taken::had) {
            LetGo();
            return locked;
        }
        int error = 0;
        const int checked = Check(&error);
        if (checked > 0 || (checked == 0 && tries == 100 && mode != Mode::look)) {
            StartHold();
            return Taken::had;
        }
        // Replaced, removed or no register: what was written to it is
        // synced, and then it is let go. A look does not open it again.
        Unlock();
        Sync();
        Close();
        if (checked < 0 || mode == Mode::look) {
            if (checked < 0 && error != 0)
                ReportError("open", error);
            else if (checked < 0)
                Report("not a regular file");
            return Taken::failed;
        }
    }
}

// Takes the lock through the lock's wait (lock_wait.h), or for a look with
// one try, and says what became of it: a lock that flock refuses is said
// once. At a terminal a wait of more than a second pauses (`waiting`, with
// nothing of the file held meanwhile), so that the caller can say so; the
// next take goes on with the same deadline.
Taken Register::Lock(int kind, Mode mode)
{
    LockAnswer got{LockOutcome::busy};
    const bool refused_before = lock_.Refused();
    if (mode == Mode::look) {
        got = LockWait::Try(fd_, Calls(), kind);
    } else {
        const bool going_on = wait_.has_value();
        if (!going_on) {
            const RegisterSettings &settings = Settings();
            wait_.emplace(LockTimes{std::chrono::milliseconds(settings.lock_wait_ms),
                                    std::chrono::milliseconds(settings.lock_wait_most_ms),
                                    std::chrono::milliseconds(settings.turnstile_wait_ms)});
        }
        const auto pause = !going_on && console::Interactive() ? Clock::now() + notice_after : LockWait::no_pause;
        got = lock_.Take(fd_, Calls(), kind, access_ != Access::read_only, *wait_, pause);
        if (got.outcome == LockOutcome::busy)
            return Taken::waiting;
        wait_.reset();
    }
    switch (got.outcome) {
    case LockOutcome::had:
        break;
    case LockOutcome::failed:
        // A listing goes on unlocked; a write never does, nor a look.
        if (mode == Mode::look)
            return Taken::failed;
        if (!refused_before)
            Report(std::string("cannot lock: ") + std::strerror(got.error) + "; nothing is written without the lock");
        if (kind == LOCK_EX)
            return Taken::failed;
        break;
    case LockOutcome::busy:
        return Taken::busy;
    case LockOutcome::gave_up:
        return Taken::gave_up;
    }
    state_ = kind == LOCK_EX ? State::held_exclusive : State::held_shared;
    return Taken::had;
}

void Register::EndOfCommand()
{
    end_seen_ = false;
    mode_ = Mode::command;
    wait_.reset();
}

void Register::EndCommand()
{
    EndOfCommand();
    if (!keep_) {
        LetGo();
    } else if (Held() && Clock::now() >= share_ends_) {
        // The share is used up: the lock goes, and a waiting process is
        // given its moment (see Take).
        LetGo();
        std::this_thread::sleep_for(stand_aside);
    }
}

// Reads the file's whole records from index first to its present end,
// handing each block to visit(block, count) until it returns false. Each
// read asks for a whole block, so a read that comes back short has met the
// end: size_ is then that end, seen by this read (end_seen_), and an append
// that follows at once needs no other look. False when
// reading failed (reported).
bool Register::List(const std::function<bool(const unsigned char *, std::size_t)> &visit, std::uint64_t first,
                    std::uint64_t last)
{
    std::uint64_t offset = first * record_size;
    for (;;) {
        // A block, or what is left of it before byte `last`.
        const std::size_t wanted =
            offset >= last ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, last - offset));
        std::size_t have = 0;
        bool end = wanted < sizeof block;
        while (have < wanted) {
            const ssize_t got =
                Calls().pread(fd_, block + have, wanted - have, static_cast<off_t>(offset + have));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                ReportError("read", errno);
                return false;
            }
            have += static_cast<std::size_t>(got);
            // Short of what was asked: a regular file's end (a read beside
            // one that writes without the lock may meet it mid-record).
            if (got == 0 || have < wanted) {
                end = true;
                break;
            }
        }
        if (end) {
            size_ = offset + have;
            end_seen_ = true;
        }
        if (!visit(block, have / record_size) || end)
            return true;
        offset += have;
    }
}

// A search the plain way, without the index: reads from the start up to the
// first record holding id. False when reading failed.
bool Register::ScanFor(int id, Slot *slot)
{
    const auto start = Clock::now();
    std::uint64_t read = 0;
    bool hit = false;
    ZerosSeen zeros;
    const bool ok = List([&](const unsigned char *records, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char *record = records + i * record_size;
            const int at = LittleEndianInt(record);
            if (at == 0 && zeros.Hole(read + i, record))
                continue;
            if (at == id) {
                hit = true;
                read += i;
                return false;
            }
        }
        read += n;
        return true;
    });
    slot->found = hit;
    slot->index = read;
    if (ok && !hit)
        tail_ = Tail{hold_, zeros.RecordsEnd(read), zeros.listing_end};
    // The share is at least as long as the read, as for the index: an
    // update's look and its write share the hold when its answers are read.
    const auto now = Clock::now();
    share_ends_ = std::max(share_ends_, now + (now - start));
    return ok;
}

// Reads the whole file into the index for this hold: the ids that still
// match are kept with their table, the rest added. not_indexed: the
// register is too large for an index or the heap refused it, and the caller
// searches without.
Register::Indexed Register::ReadIntoIndex()
{
    const auto start = Clock::now();
    if (size_ / record_size > Settings().most_indexed_records ||
        !index_.Expect(size_ / record_size, Settings().most_indexed_records))
        return Indexed::not_indexed;
    std::uint64_t at = 0;
    bool same = true, refused = false;
    int batch[block_records];
    ZerosSeen zeros;
    const bool ok = List([&](const unsigned char *records, std::size_t n) {
        std::size_t batched = 0;
        for (std::size_t i = 0; i < n; ++i, ++at) {
            const int id = LittleEndianInt(records + i * record_size);
            if (id == 0)
                zeros.Hole(at, records + i * record_size);
            if (same && at < index_.Count() && index_.IdAt(at) == id)
                continue;
            if (same) {
                index_.KeepFirst(at);
                same = false;
            }
            batch[batched++] = id;
        }
        refused = at > Settings().most_indexed_records || (batched > 0 && !index_.AddMany(batch, batched));
        return !refused;
    });
    if (!ok || refused) {
        index_.Release();
        return ok ? Indexed::not_indexed : Indexed::read_failed;
    }
    index_.KeepFirst(at);
    index_hold_ = hold_;
    tail_ = Tail{hold_, zeros.RecordsEnd(at), zeros.listing_end};
    // What the read cost is not taken from the hold's share, and the share
    // is as long as the read: a session pays at most half its time reading
    // a large register again, and a waiting process waits the read twice.
    const auto now = Clock::now();
    share_ends_ = now + std::max<Clock::duration>(std::chrono::milliseconds(Settings().hold_share_ms), now - start);
    return Indexed::done;
}

bool Register::Search(int id, Slot *slot)
{
    *slot = Slot{};
    const std::uint64_t records = size_ / record_size;
    if (found_.hold == hold_ && found_.id == id) {
        // Found in this hold already (an update's look, then its write).
        slot->found = true;
        slot->index = found_.index;
        return true;
    }
    bool ok = true;
    if (id == 0) {
        // The index holds the holes' ids too: id 0 is looked for in the file,
        // where a hole is told from a record.
        ok = ScanFor(id, slot);
    } else if (index_hold_ == hold_ && index_.Count() == records) {
        slot->found = index_.Find(id, &slot->index);
        if (!slot->found)
            slot->index = records;
    } else {
        // The first search of a process reads the plain way and keeps
        // nothing, so that a single create or update costs what it would
        // without an index, the memory of the ids included.
        const Indexed read = first_search_ ? Indexed::not_indexed : ReadIntoIndex();
        first_search_ = false;
        if (read == Indexed::done) {
            slot->found = index_.Find(id, &slot->index);
            if (!slot->found)
                slot->index = index_.Count();
        } else if (read == Indexed::not_indexed) {
            index_hold_ = 0;
            ok = ScanFor(id, slot);
        } else {
            ok = false;
        }
    }
    if (ok && slot->found) {
        found_ = Found{hold_, slot->index, id};
    }
    return ok;
}

// The file's present end in bytes: the one a read of this command just met,
// else as the descriptor shows it now. False when that failed (reported).
bool Register::PresentEnd(std::uint64_t *end)
{
    if (!end_seen_) {
        const off_t now = Calls().lseek(fd_, 0, SEEK_END);
        if (now < 0) {
            ReportError("write", errno);
            return false;
        }
        size_ = static_cast<std::uint64_t>(now);
    }
    *end = size_;
    return true;
}

// Before a write: the file's present end and, when a program that does not
// lock changed the file in the hold, the record of id looked for again where
// the file holds it now. failed when that could not be done (reported).
Register::Looked Register::LookBeforeWrite(int id, std::uint64_t *end, Slot *again)
{
    if (access_ == Access::read_only) {
        ReportError("write", write_error_);
        return Looked::not_writable;
    }
    const std::uint64_t known = size_;
    if (!PresentEnd(end))
        return Looked::failed;
    if (*end == known)
        return Looked::unchanged;
    DropWhatTheHoldKnew();
    if (!ScanFor(id, again))
        return Looked::failed;
    *end = size_;
    return Looked::changed;
}

Written Register::Append(const alien &aln)
{
    std::uint64_t end = 0;
    Slot again;
    const Looked looked = LookBeforeWrite(aln.id, &end, &again);
    if (looked == Looked::not_writable || looked == Looked::failed)
        return looked == Looked::failed ? Written::failed : Written::not_writable;
    if (looked == Looked::changed && again.found)
        return Written::stored;
    if (tail_.hold != hold_) {
        // No read of this hold met the end (an append without a search).
        if (!ScanFor(aln.id, &again))
            return Written::failed;
        if (again.found)
            return Written::stored;
        end = size_;
    }
    if (tail_.records_end != end) {
        if (!CutTail())
            return Written::failed;
        end = size_;
    }
    const std::uint64_t index = end / record_size;
    if (index >= Settings().index_limit) {
        Report("the register is full; nothing was written");
        return Written::full;
    }
    const bool keep_index = index_hold_ == hold_ && index_.Count() == index;
    const Written written = Put(aln, index, end);
    if (written == Written::done && keep_index && !index_.Add(aln.id))
        index_hold_ = 0;
    return written;
}

Written Register::Rewrite(const alien &aln, std::uint64_t index)
{
    std::uint64_t end = 0;
    Slot again;
    const Looked looked = LookBeforeWrite(aln.id, &end, &again);
    if (looked == Looked::not_writable || looked == Looked::failed)
        return looked == Looked::failed ? Written::failed : Written::not_writable;
    if (looked == Looked::changed) {
        if (!again.found)
            return Written::gone;
        index = again.index;
    }
    if ((index + 1) * record_size > end)
        return Written::gone;
    if (index >= Settings().index_limit) {
        Report("the register is full; nothing was written");
        return Written::full;
    }
    const Written written = Put(aln, index, end);
    // A rewrite that keeps the id keeps the index; any other drops it.
    if (index_hold_ == hold_ && (index >= index_.Count() || index_.IdAt(index) != aln.id))
        index_hold_ = 0;
    return written;
}

// Cuts off what follows the last record that is no hole (a torn tail, a
// run of holes), and syncs the cut before anything is appended: a crash then
// never joins old bytes and new ones into a record, nor leaves a record
// behind a hole. False when that failed (reported).
bool Register::CutTail()
{
    const std::uint64_t records_end = tail_.records_end;
    if (Calls().ftruncate(fd_, static_cast<off_t>(records_end)) != 0 || Calls().fdatasync(fd_) != 0) {
        DropWhatTheHoldKnew();
        ReportError("write", errno);
        return false;
    }
    size_ = records_end;
    if (index_hold_ == hold_ && index_.Count() > records_end / record_size)
        index_.KeepFirst(records_end / record_size);
    return true;
}

Written Register::WriteAt(const alien &aln, std::uint64_t index)
{
    if (access_ == Access::read_only) {
        ReportError("open", write_error_);
        return Written::not_writable;
    }
    std::uint64_t end = 0;
    if (!PresentEnd(&end))
        return Written::failed;
    DropWhatTheHoldKnew();
    return Put(aln, index, end);
}

// Puts the descriptor in append mode or out of it. False when that failed
// (reported).
bool Register::SetAppending(bool on)
{
    if ((access_ == Access::appending) == on)
        return true;
    if (Calls().set_flags(fd_, O_NONBLOCK | (on ? O_APPEND : 0)) != 0) {
        DropWhatTheHoldKnew();
        ReportError("write", errno);
        return false;
    }
    access_ = on ? Access::appending : Access::rewriting;
    return true;
}

// Writes the record's bytes at index in a file of `end` bytes: at the end of
// whole records through append mode (should a program that does not lock
// append in between, the record goes after what it wrote, and the next
// look at the end sees the file changed), anywhere else at its offset. An append
// cut short is cut back, so the file keeps whole records; a write that wrote
// nothing leaves the file (and its times) as they were.
Written Register::Put(const alien &aln, std::uint64_t index, std::uint64_t end)
{
    unsigned char record[record_size];
    EncodeAlien(&aln, record);
    const std::uint64_t offset = index * record_size;
    const bool append = offset == end;
    if (!SetAppending(append))
        return Written::failed;
    std::size_t written = 0;
    while (written < record_size) {
        const ssize_t wrote = append ? Calls().write(fd_, record + written, record_size - written)
                                     : Calls().pwrite(fd_, record + written, record_size - written,
                                                      static_cast<off_t>(offset + written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            const int error = wrote == 0 ? EIO : errno;
            if (offset + record_size > end && written > 0)
                (void)Calls().ftruncate(fd_, static_cast<off_t>(end));
            DropWhatTheHoldKnew();
            ReportError("write", error);
            return Written::failed;
        }
        written += static_cast<std::size_t>(wrote);
    }
    size_ = std::max(end, offset + record_size);
    if (append)
        tail_.records_end = size_;
    else if (IsHole(record))
        tail_.hold = 0; // a record rewritten as zeros: the tail is read again
    unsynced_ |= unsynced_records;
    if (found_.hold == hold_ && found_.index == index && found_.id != aln.id)
        found_.hold = 0;
    return Written::done;
}

Stored Register::IsStored(int id)
{
    const std::uint64_t before = hold_;
    Stored answer = Stored::unknown;
    if (Take(Hold::shared, Mode::look) == Taken::had) {
        Slot slot;
        if (Search(id, &slot))
            answer = slot.found ? Stored::yes : Stored::no;
    }
    // Within a hold that goes on, the look ends as a command does; a hold
    // of its own is let go at once.
    if (before != 0 && hold_ == before) {
        EndCommand();
    } else {
        EndOfCommand();
        LetGo();
    }
    return answer;
}

void Register::Sync()
{
    SyncRecords();
    SyncFolder();
}

void Register::SyncAndLetGo()
{
    // The records are synced while the file is still held (a sync waits on
    // no one), then it is closed, which lets go of the lock with it; the
    // folder comes last, so that its descriptor is never one more beside the
    // file's (a process short of descriptors still syncs both).
    SyncRecords();
    LetGo();
    SyncFolder();
}

void Register::SyncRecords()
{
    if ((unsynced_ & unsynced_records) != 0 && fd_ >= 0) {
        unsynced_ &= ~unsynced_records;
        if (Calls().fdatasync(fd_) != 0) {
            NoteStoreFailed();
            Report(std::string("stored, but could not be synced: ") + std::strerror(errno));
        }
        // Kept for the sync alone.
        if (!Held())
            Close();
    }
}

void Register::SyncFolder()
{
    if ((unsynced_ & unsynced_folder) != 0) {
        unsynced_ &= ~unsynced_folder;
        const int folder = Calls().open(data_folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
        const bool synced = folder >= 0 && Calls().fsync(folder) == 0;
        const int error = errno;
        if (folder >= 0)
            Calls().close(folder);
        if (!synced) {
            NoteStoreFailed();
            Report(std::string("stored, but could not be synced: ") + std::strerror(error));
        }
    }
}
