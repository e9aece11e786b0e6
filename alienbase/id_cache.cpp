// The id index: an array of ids and, once it pays, a hash table over it.
#include "id_cache.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t min_table = 64;

} // namespace

IdIndex::~IdIndex()
{
    Release();
}

std::size_t IdIndex::Slot(int id) const
{
    // Multiplied by 2^64 over the golden ratio (Fibonacci hashing), the high
    // half folded into the low and multiplied again; the table takes the
    // high bits. Every bit of the id reaches every bit of a slot number, so
    // no pattern of ids (a run, multiples of 65,536) fills fewer slots than
    // ids drawn at random. The low bits of a product depend on the low bits
    // of the id alone, and would put all multiples of a power of two in one
    // slot.
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15u;
    std::uint64_t mixed = std::uint64_t{static_cast<std::uint32_t>(id)} * golden;
    mixed = (mixed ^ (mixed >> 32)) * golden;
    return static_cast<std::size_t>(mixed >> table_shift_);
}

// Puts index for id in the table unless an earlier index holds id already.
void IdIndex::Insert(int id, std::uint64_t index)
{
    for (std::size_t at = Slot(id);; at = (at + 1) & (table_size_ - 1)) {
        if (table_[at] == 0) {
            table_[at] = static_cast<std::uint32_t>(index + 1);
            return;
        }
        if (ids_[table_[at] - 1] == id)
            return;
    }
}

void IdIndex::DropTable()
{
    missed_known_ = false;
    std::free(table_);
    table_ = nullptr;
    table_size_ = 0;
    scanned_ = 0;
}

void IdIndex::Release()
{
    DropTable();
    std::free(ids_);
    ids_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

// A table with room for `records` at a load of at most a half, filled from
// the array; false (and no table) when the heap refuses.
bool IdIndex::BuildTable(std::uint64_t records)
{
    std::size_t size = min_table;
    while (size < 2 * records)
        size *= 2;
    auto *fresh = static_cast<std::uint32_t *>(std::calloc(size, sizeof(std::uint32_t)));
    if (fresh == nullptr)
        return false;
    std::free(table_);
    table_ = fresh;
    table_size_ = size;
    table_shift_ = 64 - std::countr_zero(size);
    for (std::uint64_t i = 0; i < count_; ++i)
        Insert(ids_[i], i);
    return true;
}

bool IdIndex::Expect(std::uint64_t records, std::uint64_t most)
{
    if (records <= capacity_)
        return true;
    if (records > most) {
        Release();
        return false;
    }
    // Grown by doubling at least, so that ids added one at a time cost a
    // copy of the array now and then, not every time.
    const std::uint64_t larger = std::min<std::uint64_t>(most, std::max<std::uint64_t>(records, 2 * capacity_));
    auto *grown = static_cast<int *>(std::realloc(ids_, static_cast<std::size_t>(larger) * sizeof *ids_));
    if (grown == nullptr) {
        Release();
        return false;
    }
    ids_ = grown;
    capacity_ = static_cast<std::size_t>(larger);
    return true;
}

bool IdIndex::AddMany(const int *more, std::size_t n)
{
    if (!Expect(count_ + n, UINT32_MAX))
        return false;
    std::memcpy(ids_ + count_, more, n * sizeof *ids_);
    if (table_size_ != 0) {
        if (2 * (count_ + n) > table_size_ && !BuildTable(count_ + n)) {
            Release();
            return false;
        }
        for (std::size_t i = 0; i < n; ++i)
            Insert(more[i], count_ + i);
    }
    count_ += n;
    return true;
}

void IdIndex::KeepFirst(std::uint64_t records)
{
    if (records >= count_)
        return;
    // The table may point past the new end: it is built again when needed.
    DropTable();
    count_ = records;
}

bool IdIndex::Find(int id, std::uint64_t *index)
{
    if (missed_known_ && missed_id_ == id && missed_count_ == count_)
        return false;
    const bool found = Lookup(id, index);
    if (!found) {
        missed_known_ = true;
        missed_id_ = id;
        missed_count_ = count_;
    }
    return found;
}

// Find without the memory of the last miss.
bool IdIndex::Lookup(int id, std::uint64_t *index)
{
    // Scanned one by one until that has cost as much as two whole scans: the
    // price of building the table.
    if (table_size_ == 0 && (scanned_ < 2 * count_ || !BuildTable(count_))) {
        for (std::uint64_t i = 0; i < count_; ++i) {
            if (ids_[i] == id) {
                scanned_ += i + 1;
                *index = i;
                return true;
            }
        }
        scanned_ += count_;
        return false;
    }
    for (std::size_t at = Slot(id); table_[at] != 0; at = (at + 1) & (table_size_ - 1)) {
        if (ids_[table_[at] - 1] == id) {
            *index = table_[at] - 1;
            return true;
        }
    }
    return false;
}
