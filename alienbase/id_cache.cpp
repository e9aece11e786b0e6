// The register's id cache: an array of the ids in file order (4 bytes a
// record) and, once searches have scanned it whole twice, an open addressing
// table from id to 1 + the first index holding it, 0 marking an empty slot
// (8 to 16 bytes a record, at a load of at most a half). A process that
// searches once or twice, a single create or update, so never pays for the
// table; a session pays for it once and then finds each id in a probe or
// two. Both grow by doubling on the heap.
#include "id_cache.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace id_cache {
namespace {

constexpr std::size_t min_table = 64;

int *ids = nullptr;
std::size_t id_capacity = 0;
std::uint32_t *table = nullptr;
std::size_t table_size = 0; // a power of two, or 0 while there is no table
std::uint64_t count = 0;
// The ids scanned one by one since the table was last dropped.
std::uint64_t scanned = 0;
// The last id a lookup did not find, and the number of records then: while
// that number holds, the id is still not among them.
bool missed_known = false;
int missed_id = 0;
std::uint64_t missed_count = 0;

bool settled = false;
bool racy = false;
FileState state;

int held_fd = -1;
dev_t held_device = 0;
ino_t held_inode = 0;

// Searches of this process that found nothing cached, up to two.
int uncached_searches = 0;

bool fine_known = false;
dev_t fine_device = 0;

// The devices ProbeTimestamps has looked at, whatever it learnt: it looks
// at each once, and at no more than these.
dev_t probed[8];
std::size_t probes = 0;

std::int64_t Nanoseconds(const timespec &t)
{
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool SameTime(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameState(const FileState &a, const FileState &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size && SameTime(a.modified, b.modified) &&
           SameTime(a.changed, b.changed);
}

// The tick of the clock that file timestamps are taken from.
std::int64_t TickNanoseconds()
{
    timespec res{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 || Nanoseconds(res) <= 0)
        return 10000000; // not known: take a long one
    return Nanoseconds(res);
}

std::size_t Slot(int id)
{
    // Fibonacci hashing: the high bits of the product spread runs of ids.
    const std::uint32_t mixed = static_cast<std::uint32_t>(id) * 0x9e3779b1u;
    return static_cast<std::size_t>(mixed) & (table_size - 1);
}

// Puts index for id in the table unless an earlier index holds id already.
void Insert(int id, std::uint64_t index)
{
    for (std::size_t at = Slot(id);; at = (at + 1) & (table_size - 1)) {
        if (table[at] == 0) {
            table[at] = static_cast<std::uint32_t>(index + 1);
            return;
        }
        if (ids[table[at] - 1] == id)
            return;
    }
}

void DropTable()
{
    missed_known = false;
    std::free(table);
    table = nullptr;
    table_size = 0;
    scanned = 0;
}

void LetGo()
{
    if (held_fd >= 0)
        ::close(held_fd);
    held_fd = -1;
}

void Release()
{
    LetGo();
    DropTable();
    std::free(ids);
    ids = nullptr;
    id_capacity = 0;
    count = 0;
    settled = false;
}

// A table with room for `records` at a load of at most a half, filled from
// the array; false (and no table) when the heap refuses.
bool BuildTable(std::uint64_t records)
{
    std::size_t size = min_table;
    while (size < 2 * records)
        size *= 2;
    auto *fresh = static_cast<std::uint32_t *>(std::calloc(size, sizeof(std::uint32_t)));
    if (fresh == nullptr)
        return false;
    std::free(table);
    table = fresh;
    table_size = size;
    for (std::uint64_t i = 0; i < count; ++i)
        Insert(ids[i], i);
    return true;
}

// Room for one more record in the array, and in the table when there is
// one; false (and everything released) when the heap refuses.
bool Reserve()
{
    if (count >= max_cached_records) {
        Release();
        return false;
    }
    if (count == id_capacity) {
        const std::size_t larger = std::max<std::size_t>(id_capacity * 2, min_table);
        auto *grown = static_cast<int *>(std::realloc(ids, larger * sizeof *ids));
        if (grown == nullptr) {
            Release();
            return false;
        }
        ids = grown;
        id_capacity = larger;
    }
    if (table_size != 0 && 2 * (count + 1) > table_size && !BuildTable(count + 1)) {
        Release();
        return false;
    }
    return true;
}

} // namespace

FileState StateOf(const struct stat &st)
{
    FileState s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    return s;
}

Plan PlanSearch(const FileState &now, std::uint64_t records)
{
    Plan plan;
    if (settled && now.device == state.device && now.inode == state.inode) {
        if (SameState(now, state) && !racy && records == count) {
            plan.read_from = count;
            return plan;
        }
    }
    Drop();
    plan.keep = uncached_searches == 2;
    uncached_searches = std::min(uncached_searches + 1, 2);
    return plan;
}

bool Expect(std::uint64_t records)
{
    if (records <= id_capacity)
        return true;
    if (records > max_cached_records) {
        Release();
        return false;
    }
    auto *grown = static_cast<int *>(std::realloc(ids, static_cast<std::size_t>(records) * sizeof *ids));
    if (grown == nullptr) {
        Release();
        return false;
    }
    ids = grown;
    id_capacity = static_cast<std::size_t>(records);
    return true;
}

bool AddMany(const int *more, std::size_t n)
{
    if (!Expect(count + n))
        return false;
    std::memcpy(ids + count, more, n * sizeof *ids);
    if (table_size != 0) {
        if (2 * (count + n) > table_size && !BuildTable(count + n)) {
            Release();
            return false;
        }
        for (std::size_t i = 0; i < n; ++i)
            Insert(more[i], count + i);
    }
    count += n;
    return true;
}

bool Add(int id)
{
    if (!Reserve())
        return false;
    ids[count] = id;
    if (table_size != 0)
        Insert(id, count);
    ++count;
    return true;
}

std::uint64_t Records()
{
    return count;
}

namespace {
bool Lookup(int id, std::uint64_t *index);
}

bool Find(int id, std::uint64_t *index)
{
    if (missed_known && missed_id == id && missed_count == count)
        return false;
    const bool found = Lookup(id, index);
    if (!found) {
        missed_known = true;
        missed_id = id;
        missed_count = count;
    }
    return found;
}

namespace {

// Find without the memory of the last miss.
bool Lookup(int id, std::uint64_t *index)
{
    // Scanned one by one until that has cost as much as two whole scans: the
    // price of building the table.
    if (table_size == 0 && (scanned < 2 * count || !BuildTable(count))) {
        for (std::uint64_t i = 0; i < count; ++i) {
            if (ids[i] == id) {
                scanned += i + 1;
                *index = i;
                return true;
            }
        }
        scanned += count;
        return false;
    }
    for (std::size_t at = Slot(id); table[at] != 0; at = (at + 1) & (table_size - 1)) {
        if (ids[table[at] - 1] == id) {
            *index = table[at] - 1;
            return true;
        }
    }
    return false;
}

} // namespace

void Settle(const FileState &file, const timespec &read_at, int fd)
{
    if (fd >= 0 && !(held_fd >= 0 && held_device == file.device && held_inode == file.inode)) {
        LetGo();
        held_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (held_fd < 0)
            return Drop();
        held_device = file.device;
        held_inode = file.inode;
    }
    state = file;
    settled = true;
    racy = Racy(file, read_at);
    if (racy && fd >= 0) {
        // Learning now whether the stamps are fine spares every search
        // after this one a read of the whole file.
        ProbeTimestamps(file.device);
        racy = Racy(file, read_at);
    }
}

void Drop()
{
    LetGo();
    DropTable();
    count = 0;
    settled = false;
}

void Reset()
{
    Release();
    uncached_searches = 0;
    fine_known = false;
    probes = 0;
}

void NoteWrite(const FileState &before, std::uint64_t index, int id, const FileState &after,
               const timespec &done_at, int fd)
{
    LearnTimestamps(after.device, before.changed, after.changed);
    if (!settled || !SameState(before, state) || after.device != before.device || after.inode != before.inode)
        return Drop();
    std::uint64_t held = 0;
    if (index == count) {
        if (Find(id, &held) || !Add(id))
            return Drop();
    } else if (index > count || ids[index] != id) {
        return Drop();
    }
    if (static_cast<std::uint64_t>(after.size) / 32 != count)
        return Drop();
    // What was known before the write was only as sure as its own read.
    const bool was_racy = racy;
    Settle(after, done_at, fd);
    racy = racy || was_racy;
}

bool Racy(const FileState &file, const timespec &read_at)
{
    if (FineTimestamps(file.device))
        return false;
    // A file system that stamps whole seconds (both times on a second) may
    // hold a change for up to two seconds under one stamp.
    const bool whole_seconds = file.modified.tv_nsec == 0 && file.changed.tv_nsec == 0;
    const std::int64_t window =
        whole_seconds ? std::int64_t{2000000000} : std::max<std::int64_t>(2 * TickNanoseconds(), 10000000);
    const std::int64_t last = std::max(Nanoseconds(file.modified), Nanoseconds(file.changed));
    return Nanoseconds(read_at) < last + window;
}

bool FineTimestamps(dev_t device)
{
    return fine_known && fine_device == device;
}

void LearnTimestamps(dev_t device, const timespec &before, const timespec &after)
{
    // A coarse clock moves a whole tick at a time: two of its stamps are
    // equal or a tick apart. Stamps closer than half a tick come from a file
    // system that takes a fine time for a change after a stat; equal stamps
    // across a write and a stat prove the contrary.
    const std::int64_t apart = Nanoseconds(after) - Nanoseconds(before);
    if (apart == 0 && FineTimestamps(device))
        fine_known = false;
    else if (apart > 0 && apart < TickNanoseconds() / 2) {
        fine_known = true;
        fine_device = device;
    }
}

void ProbeTimestamps(dev_t device)
{
    if (FineTimestamps(device) || probes == sizeof probed / sizeof probed[0] ||
        std::find(probed, probed + probes, device) != probed + probes)
        return;
    probed[probes++] = device;
    const int saved_errno = errno; // what failed here is no one's concern
    // A limit of no bytes on the files this process writes would turn the
    // probe's write into a signal that ends it.
    rlimit limit{};
    const int fd = ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == 0
                       ? -1
                       : ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        errno = saved_errno;
        return;
    }
    // The first look makes the file system note that its time was seen: a
    // file system that stamps finely after a stat then stamps both writes
    // finely. Both writes put one byte at the start, so the file never
    // holds more than one.
    const char byte = 0;
    struct stat seen, before, after;
    if (::fstat(fd, &seen) == 0 && seen.st_dev == device && ::pwrite(fd, &byte, 1, 0) == 1 &&
        ::fstat(fd, &before) == 0 && ::pwrite(fd, &byte, 1, 0) == 1 && ::fstat(fd, &after) == 0 &&
        before.st_dev == device && after.st_dev == device)
        LearnTimestamps(device, before.st_ctim, after.st_ctim);
    ::close(fd);
    errno = saved_errno;
}

} // namespace id_cache
