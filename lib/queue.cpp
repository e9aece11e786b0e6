// Queue of Data_Type cells in the stack's exact-size cell array
// (cell_array.h), the items in insertion order from cell 0. Insertion appends
// like a push; removal takes cell 0, the earliest item, so the queue is first
// in, first out.
//
// malloc/realloc/free, as C callers share the records. An insertion whose
// allocation is refused leaves the queue exactly as it was; a removal always
// removes, since a refused shrink keeps the larger block.
#include "Lib.h"

#include <cstring>

#include "cell_array.h"

void InitQueue(queue *q) noexcept
{
    q->items = 0;
}

void InsertQueue(queue *q, Data_Type item) noexcept
{
    cell_array::Append(q->values, q->items, item);
}

Data_Type RemoveQueue(queue *q) noexcept
{
    if (q->items == 0)
        return cell_array::ZeroCell();
    // The rest moves down one cell, and the last cell is dropped.
    const Data_Type first = q->values[0];
    std::memmove(q->values, q->values + 1, (q->items - 1) * sizeof(Data_Type));
    cell_array::DropLast(q->values, q->items);
    return first;
}
