// The record file: a plain run of 32-byte records, no header. Record i sits
// at bytes 32 i to 32 i + 31; a trailing piece shorter than a record is never
// read as one.
//
// Only a regular file is a register: the file is opened without blocking
// (a FIFO would otherwise hold the open for ever) and anything else is
// refused. Each operation reads at most the whole records the file held when
// it was opened, so a file that grows while it is read cannot keep it
// reading. The file is reached through open, fstat, pread, pwrite, fdatasync
// and close alone, each failure reported in one line.
//
// A search does not read what this process already knows: the ids of the
// whole records, in file order, are kept between operations together with
// the file's identity and state when they were read (device, inode, size,
// modification and change times), and a descriptor of the file is held
// meanwhile so that its inode number cannot pass to a new file. Under the
// lock, each search compares that state with the file's: unchanged, the ids
// are used as they are; otherwise the file is read again from the start.
// The records this process writes itself are added to the ids as it writes
// them, so a session's own creates never make it read again. A file that
// only grew is read whole too: one that was written over from its start
// and grew (a shell's ">") shows the same state, and no cheaper test tells
// the two apart for certain. A change within the same clock tick as the
// state that was kept can leave the times as they were, so a state whose
// times are not older than the clock at that look is racily clean and never
// trusted, unless the file system has been seen to stamp a change apart from
// the coarse clock (multigrain timestamps, which guarantee that a change
// after a look at the times shows in them).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alienbase.h"
#include "console.h"

namespace {

constexpr std::size_t record_size = 32;
// Records are read in blocks of this many: one read per block rather than
// per record keeps a search of a large register close to the cost of
// copying the file.
constexpr std::size_t block_records = 4096;

std::uint64_t index_limit = record_index_limit;

// The descriptor of the last file a record was written to, kept open until
// that record is on stable storage, and whether this process created the
// file's directory entry since the directory was last synced.
int unsynced_fd = -1;
dev_t unsynced_dev = 0; // its file, which the open descriptor keeps from
ino_t unsynced_ino = 0; // passing its inode number to another
bool directory_unsynced = false;

void ReportLine(std::string_view text)
{
    std::string line = "alienbase: ";
    line += data_file_name;
    line += ": ";
    line += text;
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

void ReportFileError(const char *what)
{
    const int saved = errno;
    std::string text = "cannot ";
    text += what;
    text += ": ";
    text += saved != 0 ? std::strerror(saved) : "unknown error";
    ReportLine(text);
}

void PutLittleEndian(unsigned char *at, int value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(bits >> (8 * i));
}

int GetLittleEndian(const unsigned char *at)
{
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at, 4); // one load: a search reads every record's id
    } else {
        for (int i = 0; i < 4; ++i)
            bits |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int>(bits);
}

// The characters of a text field up to its NUL, or the whole field when it
// holds none (a record written by some other program).
std::size_t FieldLength(const char *field, std::size_t size)
{
    const void *nul = std::memchr(field, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : size;
}

timespec CoarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool Before(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Whether a change stamped after `clock` must show a time other than stamp.
bool OlderByAStamp(const timespec &stamp, const timespec &clock)
{
    if (stamp.tv_nsec != 0)
        return Before(stamp, clock);
    return stamp.tv_sec + 2 <= clock.tv_sec;
}

bool Same(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The data file's state as fstat gave it, and the coarse clock just before
// and just after the call.
struct FileState {
    struct stat st {};
    timespec clock_before{};
    timespec clock_after{};
};

bool GetFileState(int fd, FileState *state)
{
    state->clock_before = CoarseNow();
    const bool ok = ::fstat(fd, &state->st) == 0;
    state->clock_after = CoarseNow();
    return ok;
}

// The data file opened for one operation.
struct Register {
    int fd = -1;
    std::uint64_t records = 0; // whole records when it was opened
    bool writable = false;
    int write_error = 0; // why it could not be opened for writing
    FileState state;
};

// ---- The ids this process has read --------------------------------------

// Registers larger than this are searched by reading them, as without the
// cache: its memory (12 to 24 bytes a record) stays below 800 MiB.
constexpr std::uint64_t cache_limit = std::uint64_t{1} << 25;

struct IdCache {
    bool valid = false;
    // A descriptor of the file the ids were read from, held so that its inode
    // cannot be freed and its number given to a new file while the ids are
    // kept: the same device and inode are then the same file.
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool racy = true;          // the times kept may not show a later change
    std::vector<int> ids;      // the id of each whole record, in file order
    // Open addressing: 1 + the first index holding an id, 0 for none. Built
    // only once the ids have been searched through in memory a few times, so
    // that a process of one or two commands never pays for it.
    std::vector<std::uint32_t> table;
    int plain_searches = 0;
};

IdCache cache;
// The device whose file system was seen to give a change after a look a
// time finer than the coarse clock.
bool fine_times_seen = false;
dev_t fine_times_dev = 0;

std::size_t Slot(int id, std::size_t mask)
{
    return static_cast<std::size_t>((static_cast<std::uint32_t>(id) * 2654435761u) >> 7) & mask;
}

// Notes index as where id is found, unless an earlier index holds it.
void TableInsert(int id, std::uint32_t index)
{
    const std::size_t mask = cache.table.size() - 1;
    for (std::size_t at = Slot(id, mask);; at = (at + 1) & mask) {
        if (cache.table[at] == 0) {
            cache.table[at] = index + 1;
            return;
        }
        if (cache.ids[cache.table[at] - 1] == id)
            return;
    }
}

// Sized for twice the ids at least, so that it is at most half full and a
// probe ends soon.
void BuildTable(std::size_t room)
{
    std::size_t size = 64;
    while (size < 2 * room)
        size *= 2;
    cache.table.assign(size, 0);
    for (std::size_t i = 0; i < cache.ids.size(); ++i)
        TableInsert(cache.ids[i], static_cast<std::uint32_t>(i));
}

void CacheAdd(int id)
{
    cache.ids.push_back(id);
    if (cache.table.empty())
        return;
    if (cache.ids.size() * 2 > cache.table.size())
        BuildTable(cache.ids.size() * 2);
    else
        TableInsert(id, static_cast<std::uint32_t>(cache.ids.size() - 1));
}

// The first index holding id, or -1.
long long CacheFind(int id)
{
    if (cache.table.empty() && ++cache.plain_searches > 2)
        BuildTable(cache.ids.size());
    if (cache.table.empty()) {
        const auto at = std::find(cache.ids.begin(), cache.ids.end(), id);
        return at == cache.ids.end() ? -1 : at - cache.ids.begin();
    }
    const std::size_t mask = cache.table.size() - 1;
    for (std::size_t at = Slot(id, mask); cache.table[at] != 0; at = (at + 1) & mask)
        if (cache.ids[cache.table[at] - 1] == id)
            return cache.table[at] - 1;
    return -1;
}

void CacheClear()
{
    if (cache.fd >= 0)
        ::close(cache.fd);
    cache.fd = -1;
    cache.valid = false;
    cache.ids.clear();
    cache.table.clear();
    cache.plain_searches = 0;
}

bool CacheMatches(const struct stat &st)
{
    return cache.valid && !cache.racy && st.st_dev == cache.dev && st.st_ino == cache.ino &&
           st.st_size == cache.size && Same(st.st_mtim, cache.mtime) && Same(st.st_ctim, cache.ctime);
}

// Keeps state as the state of the file open on fd that the cached ids
// belong to.
void CacheKeep(int fd, const FileState &state)
{
    const struct stat &st = state.st;
    if (cache.fd < 0)
        cache.fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (cache.fd < 0) {
        CacheClear(); // the file's identity cannot be held: nothing is kept
        return;
    }
    // A coarse stamp is never past the coarse clock read after it: a change
    // time past it was stamped finer.
    if (Before(state.clock_after, st.st_ctim)) {
        fine_times_seen = true;
        fine_times_dev = st.st_dev;
    }
    cache.valid = true;
    cache.dev = st.st_dev;
    cache.ino = st.st_ino;
    cache.size = st.st_size;
    cache.mtime = st.st_mtim;
    cache.ctime = st.st_ctim;
    // A later change stamped by the coarse clock can show the same times
    // unless they are older than the clock was at this look, by a whole stamp
    // of the file system: a time without nanoseconds is taken for one of a
    // file system that keeps whole seconds (or two of them).
    const bool fine = fine_times_seen && fine_times_dev == st.st_dev;
    cache.racy = !fine && !(OlderByAStamp(st.st_mtim, state.clock_before) &&
                            OlderByAStamp(st.st_ctim, state.clock_before));
}

// Opens the data file for reading and, when it allows, writing: created
// empty when missing, never truncated. A file that exists but cannot be
// written is opened read-only, so that it can still be listed and searched.
// A failure, or a file that is no register, is reported; fd is then -1.
Register OpenRegister()
{
    Register reg;
    reg.fd = OpenDataFile(O_RDWR);
    if (reg.fd >= 0) {
        reg.writable = true;
    } else {
        reg.write_error = errno;
        if (errno == EACCES || errno == EPERM || errno == EROFS)
            reg.fd = ::open(data_file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reg.fd < 0) {
            errno = reg.write_error;
            ReportFileError("open");
            return reg;
        }
    }
    if (!GetFileState(reg.fd, &reg.state)) {
        ReportFileError("open");
    } else if (!S_ISREG(reg.state.st.st_mode)) {
        ReportLine("not a regular file");
    } else {
        reg.records = static_cast<std::uint64_t>(reg.state.st.st_size) / record_size;
        return reg;
    }
    ::close(reg.fd);
    reg.fd = -1;
    return reg;
}

// Closes a register that was only read; nothing of it is lost when that fails.
void CloseRegister(const Register &reg)
{
    ::close(reg.fd);
}

// Hands the 32 bytes of each of the register's first reg.records records, in
// file order, to visit(record) until it returns false. False when reading
// failed.
template <class Visit>
bool ReadRecords(const Register &reg, Visit visit)
{
    // 128 KiB kept out of the stack; the program has one thread and no
    // search runs inside another, so one block serves them all.
    static unsigned char block[block_records * record_size];
    std::uint64_t offset = 0;
    std::uint64_t left = reg.records * record_size;
    while (left > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, left));
        std::size_t have = 0;
        while (have < want) {
            const ssize_t got = ::pread(reg.fd, block + have, want - have, static_cast<off_t>(offset + have));
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                ReportFileError("read");
                return false;
            }
            if (got == 0)
                break; // the file was cut short while it was read
            have += static_cast<std::size_t>(got);
        }
        for (std::size_t at = 0; at + record_size <= have; at += record_size)
            if (!visit(block + at))
                return true;
        if (have < want)
            return true;
        offset += want;
        left -= want;
    }
    return true;
}

enum class Refresh { current, too_large, failed };

// Brings the cached ids up to the register as it stands (see the top of
// this file).
Refresh RefreshCache(const Register &reg)
{
    if (reg.records > cache_limit) {
        CacheClear();
        return Refresh::too_large;
    }
    if (CacheMatches(reg.state.st))
        return Refresh::current;
    CacheClear();
    // Room for the creates of a session too, before the array must move.
    cache.ids.reserve(static_cast<std::size_t>(reg.records) + block_records);
    const bool ok = ReadRecords(reg, [](const unsigned char *record) {
        cache.ids.push_back(GetLittleEndian(record));
        return true;
    });
    if (!ok) {
        CacheClear();
        return Refresh::failed;
    }
    CacheKeep(reg.fd, reg.state);
    return Refresh::current;
}

char *Append(char *at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char *AppendInt(char *at, int value)
{
    return std::to_chars(at, at + 11, value).ptr;
}

// Keeps a descriptor of the file just written until its record is synced.
// Records written to one file share one sync; a write to another file (the
// register replaced in between) syncs the earlier one first.
void KeepForSync(int fd, const struct stat &st)
{
    if (unsynced_fd >= 0) {
        if (st.st_dev == unsynced_dev && st.st_ino == unsynced_ino)
            return;
        SyncWrittenRecords();
    }
    unsynced_dev = st.st_dev;
    unsynced_ino = st.st_ino;
    unsynced_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (unsynced_fd < 0) {
        // No descriptor to spare for later: sync now instead.
        if (::fdatasync(fd) != 0)
            ReportFileError("write");
    }
}

} // namespace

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

void SyncWrittenRecords()
{
    if (unsynced_fd >= 0) {
        if (::fdatasync(unsynced_fd) != 0)
            ReportFileError("write");
        ::close(unsynced_fd);
        unsynced_fd = -1;
    }
    if (directory_unsynced) {
        directory_unsynced = false;
        const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0)
            ReportFileError("write");
        if (dir >= 0)
            ::close(dir);
    }
}

void SetIndexLimit(std::uint64_t records)
{
    index_limit = records;
}

RecordSlot FindRecordSlot(int id)
{
    RecordSlot slot;
    const Register reg = OpenRegister();
    if (reg.fd < 0)
        return slot;
    std::uint64_t index = 0;
    switch (RefreshCache(reg)) {
    case Refresh::current: {
        const long long at = CacheFind(id);
        slot.ok = true;
        slot.found = at >= 0;
        index = slot.found ? static_cast<std::uint64_t>(at) : cache.ids.size();
        break;
    }
    case Refresh::too_large:
        slot.ok = ReadRecords(reg, [&](const unsigned char *record) {
            if (GetLittleEndian(record) == id) {
                slot.found = true;
                return false;
            }
            ++index;
            return true;
        });
        break;
    case Refresh::failed:
        break;
    }
    CloseRegister(reg);
    // Not found: the slot just past the last whole record, where a create
    // appends.
    slot.full = index >= index_limit;
    slot.index = static_cast<unsigned int>(index);
    slot.writable = reg.writable;
    slot.write_error = reg.write_error;
    return slot;
}

void ReportRegisterFull()
{
    ReportLine("the register is full; nothing was written");
}

void ReportNotWritable(int error)
{
    errno = error;
    ReportFileError("write");
}

void EncodeAlien(const alien *aln, unsigned char record[32])
{
    std::memset(record, 0, record_size);
    PutLittleEndian(record + 0, aln->id);
    std::memcpy(record + 4, aln->name, FieldLength(aln->name, sizeof aln->name - 1));
    std::memcpy(record + 12, aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name - 1));
    PutLittleEndian(record + 28, aln->age);
}

alien DecodeAlien(const unsigned char record[32])
{
    alien aln;
    aln.id = GetLittleEndian(record + 0);
    std::memcpy(aln.name, record + 4, sizeof aln.name);
    std::memcpy(aln.star_name, record + 12, sizeof aln.star_name);
    aln.age = GetLittleEndian(record + 28);
    return aln;
}

void PrintAlien(const alien *aln)
{
    // Room for the labels, two ints and both fields at their longest.
    char line[128];
    char *at = line;
    at = Append(at, "ID : ");
    at = AppendInt(at, aln->id);
    at = Append(at, "\nName : ");
    at = Append(at, std::string_view(aln->name, FieldLength(aln->name, sizeof aln->name)));
    at = Append(at, "\nStar Name : ");
    at = Append(at, std::string_view(aln->star_name, FieldLength(aln->star_name, sizeof aln->star_name)));
    at = Append(at, "\nAlien age : ");
    at = AppendInt(at, aln->age);
    at = Append(at, "\n\n");
    console::Write(std::string_view(line, static_cast<std::size_t>(at - line)));
}

void PrintArrayAliens(const alien *arr_alien)
{
    if (arr_alien == nullptr)
        return;
    for (; arr_alien->id != 0; ++arr_alien)
        PrintAlien(arr_alien);
}

void GetAllDataFromFile(alien **aln_arr)
{
    *aln_arr = nullptr;
    const Register reg = OpenRegister();
    if (reg.fd < 0)
        return;
    // The array grows with the records listed, up to the first id 0, so a
    // listing that stops early never takes memory for the rest of the file.
    std::size_t capacity = static_cast<std::size_t>(std::min<std::uint64_t>(reg.records, block_records)) + 1;
    auto *array = static_cast<alien *>(std::malloc(capacity * sizeof(alien)));
    std::size_t listed = 0;
    bool refused = array == nullptr;
    const bool ok = !refused && ReadRecords(reg, [&](const unsigned char *record) {
        const alien aln = DecodeAlien(record);
        if (aln.id == 0)
            return false;
        if (listed + 1 == capacity) {
            const std::size_t larger = static_cast<std::size_t>(
                std::min<std::uint64_t>(reg.records + 1, static_cast<std::uint64_t>(capacity) * 2));
            auto *grown = static_cast<alien *>(std::realloc(array, larger * sizeof(alien)));
            if (grown == nullptr) {
                refused = true;
                return false;
            }
            array = grown;
            capacity = larger;
        }
        array[listed++] = aln;
        return true;
    });
    CloseRegister(reg);
    if (refused) {
        errno = ENOMEM;
        ReportFileError("list");
    }
    // A listing that could not be read whole shows nothing (its failure has
    // been reported): part of a register would pass for all of it.
    if (!ok || refused) {
        std::free(array);
        return;
    }
    array[listed].id = 0;
    *aln_arr = array;
}

void PrintAllAlienData()
{
    alien *aln_arr = nullptr;
    {
        // Shared with other readers; a writer's record is never seen half done.
        const DataFileLock lock(false, "nothing was listed");
        if (!lock.Busy())
            GetAllDataFromFile(&aln_arr);
    }
    if (aln_arr != nullptr && aln_arr[0].id == 0)
        console::Notice("the register is empty");
    PrintArrayAliens(aln_arr);
    std::free(aln_arr);
    OutputErrorOpenReadFile();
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
    const int fd = OpenDataFile(O_RDWR);
    if (fd < 0) {
        ReportFileError("open");
        return;
    }
    FileState before;
    if (!GetFileState(fd, &before)) {
        ReportFileError("open");
        ::close(fd);
        return;
    }
    if (!S_ISREG(before.st.st_mode)) {
        ReportLine("not a regular file");
        ::close(fd);
        return;
    }
    // The cached ids stay true after this write only if they are the file's
    // now; otherwise the next search reads them again.
    const bool cache_current = CacheMatches(before.st);
    cache.valid = false;
    unsigned char record[record_size];
    EncodeAlien(aln, record);
    const off_t offset = static_cast<off_t>(location) * static_cast<off_t>(record_size);
    std::size_t written = 0;
    while (written < record_size) {
        const ssize_t wrote =
            ::pwrite(fd, record + written, record_size - written, offset + static_cast<off_t>(written));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            // Whatever part of the record reached the file is a trailing
            // piece no reader takes for a record, overwritten by the next
            // record appended.
            if (wrote == 0)
                errno = EIO;
            ReportFileError("write");
            ::close(fd);
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
    FileState after;
    if (cache_current && GetFileState(fd, &after)) {
        // An append adds an id; an update in place keeps them all.
        if (location == cache.ids.size()) {
            CacheAdd(aln->id);
            CacheKeep(fd, after);
        } else if (location < cache.ids.size() && cache.ids[location] == aln->id) {
            CacheKeep(fd, after);
        }
    }
    KeepForSync(fd, before.st);
    if (::close(fd) != 0)
        ReportFileError("write");
}

int CloseFile(std::FILE *fp)
{
    return std::fclose(fp);
}

void *OpenFileForAppend(std::FILE **fp, const char *file_name)
{
    *fp = std::fopen(file_name, "a+b");
    return *fp;
}

void OutputErrorOpenReadFile()
{
}
