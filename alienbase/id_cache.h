// What the searches of one process have learnt of the register: the id at
// each record index, so that a search within one hold of the lock is a
// lookup in memory.
//
// What it trusts, and why that is enough:
// - The lock, and nothing else. The ids stand for the file only during the
//   hold of the lock in which they were read (Settle names it): while this
//   process holds the lock without a break, no program that takes the lock
//   can change the file, and this process notes its own writes (NoteWrite).
// - Nothing the file system shows between two holds: a file system that
//   stamps coarsely keeps one time for every change within a tick, so a
//   change of the same size after the last look can leave device, inode,
//   size and times as they were. Each hold therefore reads the file again;
//   the ids that still match are kept, with their index, so a session pays
//   one read per hold, not per command (see the file's hold in
//   register_file.cpp).
// - Only whole records are cached; a trailing piece is never one.
// Whatever cannot be kept (memory refused, a register too large) leaves the
// cache unsettled, and the search reads the file: an empty or partial cache
// is never an answer.
#ifndef ALIENBASE_ID_CACHE_H
#define ALIENBASE_ID_CACHE_H

#include <cstddef>
#include <cstdint>

namespace id_cache {

// Registers of more records are searched by reading them, without a cache,
// so that its memory (12 to 24 bytes a record) stays below 800 MiB.
inline constexpr std::uint64_t max_cached_records = std::uint64_t{1} << 25;

// Makes room for `records` in all; false (and the cache dropped) when the
// heap refuses or the register is too large.
bool Expect(std::uint64_t records);
// Adds the id of the record at the next index (the cached record count).
// False when memory for it is refused: the cache is then dropped.
bool Add(int id);
// Adds the ids of the n records at the next indexes, as Add does.
bool AddMany(const int *ids, std::size_t n);
// The number of records cached, and the id at a cached index.
std::uint64_t Records();
int IdAt(std::uint64_t index);
// Forgets the ids from index `records` on (a file found shorter or changed
// there); the cache is unsettled until Settle.
void KeepFirst(std::uint64_t records);
// True and the first index holding id, when a cached record has it.
bool Find(int id, std::uint64_t *index);
// The cached ids are now the file's, for the hold numbered `hold`.
void Settle(std::uint64_t hold);
// Whether they are the file's during the hold numbered `hold`.
bool SettledFor(std::uint64_t hold);
// Nothing is known of the file any more.
void Drop();
// Back to what a new process knows: also the memory of its first search.
void Reset();
// True once, for the process's first search: it reads the plain way and
// keeps nothing, so that a single create or update costs what it would
// without a cache, the memory of the ids included.
bool FirstSearch();

// This process wrote the record for id at index, during the hold `hold`.
// An append of a new id or a rewrite that keeps the id keeps the cache;
// anything else drops it.
void NoteWrite(std::uint64_t hold, std::uint64_t index, int id);

} // namespace id_cache

#endif
