// The exact-size heap array of Data_Type cells behind the stack and the
// queue: `items` cells from cell 0, no spare room, and no array at all while
// `items` is 0 (`values` is then not read). Growing or shrinking by one cell
// is one call to the heap.
//
// When the heap refuses, growth leaves the array and the count exactly as
// they were; shrinking still drops the cell, keeping the old, larger block,
// which holds the remaining cells, so a removal never fails and the next
// resize brings the block back to its exact size.
#ifndef LIB_CELL_ARRAY_H
#define LIB_CELL_ARRAY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Lib.h"

namespace cell_array {

// A cell with every byte zero: what a removal hands back when it took nothing.
inline Data_Type ZeroCell()
{
    Data_Type cell;
    std::memset(&cell, 0, sizeof cell);
    return cell;
}

// Whether `count` cells have a byte size that size_max can hold. The
// greatest such count is size_max / sizeof(Data_Type), rounded down.
constexpr bool CountFits(std::size_t count, std::size_t size_max = SIZE_MAX)
{
    return count <= size_max / sizeof(Data_Type);
}

// The block resized to `count` cells (count >= 1), or null when the heap
// refuses or the size would not fit; the old block is still valid then.
inline Data_Type *Resize(Data_Type *values, unsigned int count)
{
    if (!CountFits(count))
        return nullptr;
    return static_cast<Data_Type *>(std::realloc(values, std::size_t{count} * sizeof(Data_Type)));
}

// `item` stored after the `items` cells held, telling whether it was.
inline bool Append(Data_Type *&values, unsigned int &items, Data_Type item)
{
    if (items == 0) {
        // No array is held, whatever `values` says: start anew.
        auto *fresh = static_cast<Data_Type *>(std::malloc(sizeof(Data_Type)));
        if (fresh == nullptr)
            return false;
        values = fresh;
    } else {
        // A count that cannot grow is refused like an allocation.
        if (items == UINT32_MAX)
            return false;
        Data_Type *grown = Resize(values, items + 1);
        if (grown == nullptr)
            return false;
        values = grown;
    }
    values[items] = item;
    ++items;
    return true;
}

// Drops the last of the `items` cells (items >= 1); dropping the only one
// releases the block and leaves `values` null.
inline void DropLast(Data_Type *&values, unsigned int &items)
{
    if (items == 1) {
        std::free(values);
        values = nullptr;
        items = 0;
        return;
    }
    Data_Type *shrunk = Resize(values, items - 1);
    if (shrunk != nullptr)
        values = shrunk;
    --items;
}

} // namespace cell_array

#endif // LIB_CELL_ARRAY_H
