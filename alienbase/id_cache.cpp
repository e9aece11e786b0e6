// The register's id cache: an array of the ids in file order (4 bytes a
// record) and, once searches have scanned it whole twice, an open addressing
// table from id to 1 + the first index holding it, 0 marking an empty slot
// (8 to 16 bytes a record, at a load of at most a half). A process that
// searches once or twice, a single create or update, so never pays for the
// table; a session pays for it once and then finds each id in a probe or
// two. Both grow by doubling on the heap.
#include "id_cache.h"

#include <algorithm>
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

// The hold of the lock for which the ids are the file's; 0 for none.
std::uint64_t settled_hold = 0;
bool first_search_made = false;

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

void Release()
{
    DropTable();
    std::free(ids);
    ids = nullptr;
    id_capacity = 0;
    count = 0;
    settled_hold = 0;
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

void Settle(std::uint64_t hold)
{
    settled_hold = hold;
}

bool SettledFor(std::uint64_t hold)
{
    return hold != 0 && settled_hold == hold;
}

int IdAt(std::uint64_t index)
{
    return ids[index];
}

void KeepFirst(std::uint64_t records)
{
    settled_hold = 0;
    if (records >= count)
        return;
    // The table may point past the new end: it is built again when needed.
    DropTable();
    count = records;
}

void Drop()
{
    DropTable();
    count = 0;
    settled_hold = 0;
}

void Reset()
{
    Release();
    first_search_made = false;
}

bool FirstSearch()
{
    const bool first = !first_search_made;
    first_search_made = true;
    return first;
}

void NoteWrite(std::uint64_t hold, std::uint64_t index, int id)
{
    if (!SettledFor(hold))
        return Drop();
    std::uint64_t held = 0;
    if (index == count) {
        if (Find(id, &held) || !Add(id))
            return Drop();
        settled_hold = hold;
    } else if (index > count || ids[index] != id) {
        Drop();
    }
}

} // namespace id_cache
