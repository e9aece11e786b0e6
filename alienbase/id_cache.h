// What the searches of one process have learnt of the register: the id at
// each record index, as read, and the file's identity and state when it was
// read. A search of an unchanged register then reads nothing, and finding an
// id is a lookup in memory.
//
// Invariants, each operation below read against them:
// - When the cache is settled, ids[i] is the id of record i of the file
//   whose state is `state`, for every i below the cached record count, and
//   the table, when there is one, maps each id to the first index holding it.
// - A state that matches is trusted only when no later change could have
//   left it unchanged: file timestamps are coarse, so a change within the
//   same tick as the last read keeps the same modification time (the cache
//   is then "racily clean", and the next search reads the file again).
// - Only whole records are cached; a trailing piece shorter than a record
//   is never one.
// - While the cache is settled it holds a descriptor of the file it stands
//   for, so that the file's inode cannot be freed and its number given to
//   a new file: the same device and inode are then the same file.
#ifndef ALIENBASE_ID_CACHE_H
#define ALIENBASE_ID_CACHE_H

#include <sys/stat.h>
#include <time.h>

#include <cstdint>

namespace id_cache {

// The file's identity and state, as fstat gives them.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
    timespec changed{}; // status change: set by every write, and by nothing a user can forge
};
FileState StateOf(const struct stat &st);

// Registers of more records are searched by reading them, without a cache,
// so that its memory (12 to 24 bytes a record) stays below 800 MiB.
inline constexpr std::uint64_t max_cached_records = std::uint64_t{1} << 25;

// What a search of a register in state `now` may take from the cache.
struct Plan {
    // The first record index the search must read; the records before it
    // are cached. 0 when the cache was dropped and the file is read anew.
    std::uint64_t read_from = 0;
    // False for the first two searches of the process: they read the plain
    // way and keep nothing, so that a single create or update (one search,
    // or two) costs what it would without a cache, the memory of the ids
    // included.
    bool keep = true;
};
// Called under the lock with the state of the register just opened and its
// whole records. Unchanged: read_from is the record count. Anything else,
// a file that only grew included, drops the cache: a file written over from
// its start and grown shows the same state as one appended to, so only this
// process's own appends (NoteWrite) are taken without reading them.
Plan PlanSearch(const FileState &now, std::uint64_t records);

// Makes room for `records` in all, before a read of that many; false as
// for Add.
bool Expect(std::uint64_t records);
// Adds the id of the record at the next index (the cached record count).
// False when memory for it is refused: the cache is then dropped, and the
// caller searches the file as if there were none.
bool Add(int id);
// Adds the ids of the n records at the next indexes, as Add does.
bool AddMany(const int *ids, std::size_t n);
// The number of records cached.
std::uint64_t Records();
// True and the first index holding id, when a cached record has it.
bool Find(int id, std::uint64_t *index);
// The cached records now stand for the file open on fd, in state `state`,
// read by a search that ended at `read_at` (CLOCK_REALTIME). With fd -1 no
// descriptor is held and no probe made (for tests of the rules on made-up
// states); when none can be had, the cache is dropped.
void Settle(const FileState &state, const timespec &read_at, int fd);
// Nothing is known of the file any more.
void Drop();
// Back to what a new process knows: no file, no search made, no stamps
// learnt and no device probed. For tests that need a process's first steps.
void Reset();

// This process wrote the record for id at index through fd: `before` is the
// state of the file just before the write, `after` just after it, and
// `done_at` the moment after is taken. An append of a new id or a rewrite
// that keeps the id keeps the cache; anything else drops it.
void NoteWrite(const FileState &before, std::uint64_t index, int id, const FileState &after,
               const timespec &done_at, int fd);

// Whether a cache settled at read_at for a file in state `state` could miss
// a later change: its timestamps may be coarse (see above), and the read
// came less than a tick after the file's last change. Exposed so that the
// rule can be checked on its own.
bool Racy(const FileState &state, const timespec &read_at);
// Whether the file system of `device` is known to stamp each change with a
// time of its own, finer than the clock tick: a change after a stat of the
// file then never keeps the same timestamp.
bool FineTimestamps(dev_t device);
// Takes note of the status-change times of one file before and after a
// write of this process, which tell a fine-grained file system from a
// coarse one.
void LearnTimestamps(dev_t device, const timespec &before, const timespec &after);
// Learns the same from a file of its own, without a name, in the working
// directory: two writes, each after a stat, as LearnTimestamps takes them,
// when that file is on `device`. Looks at each device once in a process;
// when the file cannot be had or written, nothing is learnt and nothing is
// said. Settle calls it for a cache that would be racy on a device whose
// stamps are not known, as a session appending to a large register finds
// after each of its writes.
void ProbeTimestamps(dev_t device);

} // namespace id_cache

#endif
