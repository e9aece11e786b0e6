// The id index: the id at each record index of the register, in file order,
// so that a search is a lookup in memory.
//
// Its invariant, the one thing it promises: for every index i below Count(),
// IdAt(i) is the id that was added at i, and Find(id) gives the first such i
// holding id. What file and which hold of its lock the ids stand for is the
// register's business (register_file.h), not the index's.
//
// Memory is taken as ids are added (4 bytes a record) and, once lookups have
// scanned the ids one by one for as long as two whole scans, for an open
// addressing table (8 to 16 bytes a record) that finds an id in a probe or
// two. Memory refused empties the index and says so (false): an empty index
// is never an answer, the caller reads the file instead.
#ifndef ALIENBASE_ID_CACHE_H
#define ALIENBASE_ID_CACHE_H

#include <cstddef>
#include <cstdint>

class IdIndex {
public:
    IdIndex() = default;
    ~IdIndex();
    IdIndex(const IdIndex &) = delete;
    IdIndex &operator=(const IdIndex &) = delete;

    // Room for `records` ids in all; false (and the index emptied) when the
    // heap refuses or `records` passes `most`.
    bool Expect(std::uint64_t records, std::uint64_t most);
    // Adds the ids of n records at the next indexes. False when memory for
    // them is refused: the index is then empty.
    bool AddMany(const int *ids, std::size_t n);
    bool Add(int id) { return AddMany(&id, 1); }
    std::uint64_t Count() const { return count_; }
    int IdAt(std::uint64_t index) const { return ids_[index]; }
    // Forgets the ids from index `records` on.
    void KeepFirst(std::uint64_t records);
    // True and the first index holding id, when one does.
    bool Find(int id, std::uint64_t *index);
    // Forgets every id, keeping the memory for the next ones.
    void Clear() { KeepFirst(0); }
    // Forgets every id and gives back the memory.
    void Release();

private:
    std::size_t Slot(int id) const;
    void Insert(int id, std::uint64_t index);
    void DropTable();
    bool BuildTable(std::uint64_t records);
    bool Lookup(int id, std::uint64_t *index);

    int *ids_ = nullptr;
    std::size_t capacity_ = 0;
    std::uint64_t count_ = 0;
    std::uint32_t *table_ = nullptr; // 1 + index of an id, 0 for an empty slot
    std::size_t table_size_ = 0;     // a power of two, or 0 while there is no table
    int table_shift_ = 64;           // 64 less the bits of a slot number
    std::uint64_t scanned_ = 0;      // ids scanned one by one since the table was dropped
    // The last id a lookup did not find, and the count then: while the
    // count holds, the id is still not among them.
    bool missed_known_ = false;
    int missed_id_ = 0;
    std::uint64_t missed_count_ = 0;
};

#endif
