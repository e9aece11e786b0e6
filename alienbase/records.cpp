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
// A search does not read what this process already knows: the ids it has
// read are kept between operations (id_cache.h), and each search, under the
// lock, reads only what the file's identity and state show to have changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alienbase.h"
#include "console.h"
#include "id_cache.h"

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
bool directory_unsynced = false;
// The file unsynced_fd refers to, which no later rename or removal changes.
dev_t unsynced_device = 0;
ino_t unsynced_inode = 0;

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

// The data file opened for one operation.
struct Register {
    int fd = -1;
    std::uint64_t records = 0; // whole records when it was opened
    id_cache::FileState state;  // its identity and state then
    bool writable = false;
    int write_error = 0; // why it could not be opened for writing
};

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
    struct stat st;
    if (::fstat(reg.fd, &st) != 0) {
        ReportFileError("open");
    } else if (!S_ISREG(st.st_mode)) {
        ReportLine("not a regular file");
    } else {
        reg.records = static_cast<std::uint64_t>(st.st_size) / record_size;
        reg.state = id_cache::StateOf(st);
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

// Hands the 32 bytes of each of the register's records from index first up
// to reg.records, in file order, to visit(record) until it returns false.
// False when reading failed.
template <class Visit>
bool ReadRecords(const Register &reg, std::uint64_t first, Visit visit)
{
    // 128 KiB kept out of the stack; the program has one thread and no
    // search runs inside another, so one block serves them all.
    static unsigned char block[block_records * record_size];
    std::uint64_t offset = first * record_size;
    std::uint64_t left = (reg.records - std::min(first, reg.records)) * record_size;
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

// A search the plain way, with no cache: reads from the start up to the
// first record holding id. *index is that record's, or the number of
// records read. False when reading failed.
bool ScanForId(const Register &reg, int id, bool *found, std::uint64_t *index)
{
    *found = false;
    *index = 0;
    return ReadRecords(reg, 0, [&](const unsigned char *record) {
        if (GetLittleEndian(record) == id) {
            *found = true;
            return false;
        }
        ++*index;
        return true;
    });
}

enum class CacheRead { done, no_cache, read_failed };

timespec Now()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Brings the id cache up to the register's whole records, reading only the
// records it lacks (none when the file is unchanged). no_cache: this is one
// of the process's first two searches, the register is too large for a
// cache, or the heap refused it, and the caller searches without.
CacheRead CatchUpCache(const Register &reg)
{
    if (reg.records > id_cache::max_cached_records) {
        id_cache::Drop();
        return CacheRead::no_cache;
    }
    const id_cache::Plan plan = id_cache::PlanSearch(reg.state, reg.records);
    if (!plan.keep || !id_cache::Expect(reg.records))
        return CacheRead::no_cache;
    // Handed over a block at a time rather than one call per record.
    int batch[block_records];
    std::size_t batched = 0;
    bool refused = false;
    const bool ok = ReadRecords(reg, plan.read_from, [&](const unsigned char *record) {
        batch[batched++] = GetLittleEndian(record);
        if (batched == block_records) {
            refused = !id_cache::AddMany(batch, batched);
            batched = 0;
        }
        return !refused;
    });
    if (ok && !refused && batched > 0)
        refused = !id_cache::AddMany(batch, batched);
    if (!ok) {
        id_cache::Drop();
        return CacheRead::read_failed;
    }
    if (refused)
        return CacheRead::no_cache;
    id_cache::Settle(reg.state, Now(), reg.fd);
    return CacheRead::done;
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

// Keeps a descriptor of the file just written until its record is synced;
// `written` is that file's stat. Records written to one file share one sync;
// a write to another file (the register replaced in between) syncs the
// earlier one first.
void KeepForSync(int fd, const struct stat &written)
{
    if (unsynced_fd >= 0) {
        if (unsynced_device == written.st_dev && unsynced_inode == written.st_ino)
            return;
        SyncWrittenRecords();
    }
    unsynced_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (unsynced_fd < 0) {
        // No descriptor to spare for later: sync now instead.
        if (::fdatasync(fd) != 0)
            ReportFileError("write");
        return;
    }
    unsynced_device = written.st_dev;
    unsynced_inode = written.st_ino;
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
    if (reg.fd < 0) {
        id_cache::Drop();
        return slot;
    }
    std::uint64_t index = 0;
    const CacheRead read = CatchUpCache(reg);
    if (read == CacheRead::done) {
        slot.ok = true;
        slot.found = id_cache::Find(id, &index);
        if (!slot.found)
            index = id_cache::Records();
        // A file cut short while it was read is not what its state says.
        if (id_cache::Records() != reg.records)
            id_cache::Drop();
    } else if (read == CacheRead::no_cache) {
        slot.ok = ScanForId(reg, id, &slot.found, &index);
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
    const bool ok = !refused && ReadRecords(reg, 0, [&](const unsigned char *record) {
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
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ReportFileError("open");
        ::close(fd);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        ReportLine("not a regular file");
        ::close(fd);
        return;
    }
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
            id_cache::Drop();
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
    // The searches that follow need not read this record back.
    struct stat after;
    if (::fstat(fd, &after) == 0)
        id_cache::NoteWrite(id_cache::StateOf(st), location, aln->id, id_cache::StateOf(after), Now(), fd);
    else
        id_cache::Drop();
    KeepForSync(fd, st);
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
