// Queue of Data_Type cells: the stack's record layout and growth, with the
// items in insertion order from cell 0. Insertion appends like a push; removal
// takes cell 0, the earliest item, so the queue is first in, first out. The
// array has exactly `items` cells (save after a refused shrink) and an empty
// queue holds none.
//
// malloc/realloc/free, as C callers share the records. An insertion whose
// allocation is refused leaves the queue exactly as it was; a removal always
// removes, since a refused shrink keeps the larger block.
#include "Lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A cell with every byte zero: what a removal hands back when it took nothing.
Data_Type ZeroCell()
{
    Data_Type cell;
    std::memset(&cell, 0, sizeof cell);
    return cell;
}

} // namespace

void InitQueue(queue *q)
{
    q->items = 0;
}

void InsertQueue(queue *q, Data_Type item)
{
    if (q->items == 0) {
        // An empty queue holds no array, whatever `values` says: start anew.
        auto *fresh = static_cast<Data_Type *>(std::malloc(sizeof(Data_Type)));
        if (fresh == nullptr)
            return;
        q->values = fresh;
        q->items = 1;
    } else {
        // Only a 32-bit size_t can overflow here; the cast keeps 64-bit
        // compilers from calling the test always false.
        if (q->items == UINT32_MAX || static_cast<size_t>(q->items) >= SIZE_MAX / sizeof(Data_Type))
            return;
        auto *grown = static_cast<Data_Type *>(
            std::realloc(q->values, (static_cast<size_t>(q->items) + 1) * sizeof(Data_Type)));
        if (grown == nullptr)
            return;
        q->values = grown;
        ++q->items;
    }
    q->values[q->items - 1] = item;
}

Data_Type RemoveQueue(queue *q)
{
    if (q->items == 0)
        return ZeroCell();
    const Data_Type first = q->values[0];
    if (q->items == 1) {
        std::free(q->values);
        q->values = nullptr;
        q->items = 0;
        return first;
    }
    // The rest moves down one cell, then the array shrinks to fit. A refused
    // shrink is no failure: the old, larger block still holds the items in
    // order, and the next resize brings it back to its exact size.
    const size_t rest = q->items - 1;
    std::memmove(q->values, q->values + 1, rest * sizeof(Data_Type));
    auto *shrunk = static_cast<Data_Type *>(std::realloc(q->values, rest * sizeof(Data_Type)));
    if (shrunk != nullptr)
        q->values = shrunk;
    q->items = static_cast<unsigned int>(rest);
    return first;
}
