// Stack of Data_Type cells. The record belongs to the caller; the cell array
// belongs to the stack and always has exactly `items` cells, so every push and
// every pop makes one call to the heap. Only the four primitives (InitStack,
// IsEmptyStack, PushStack, PopStack) touch the record's fields; the derived
// operations are built on them and on scratch stacks, and give their argument
// back holding what it held.
//
// The heap is reached through malloc/realloc/free because C callers own the
// same records. A push or pop whose allocation fails leaves the stack exactly
// as it was: nothing is written through a null pointer and no cell is lost.
#include "Lib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A cell with every byte zero: what a pop hands back when it took nothing.
Data_Type ZeroCell()
{
    Data_Type cell;
    std::memset(&cell, 0, sizeof cell);
    return cell;
}

// The array resized to `count` cells (count >= 1), or null when the heap
// refuses; the old array is still valid and unchanged then.
Data_Type *ResizeCells(Data_Type *cells, unsigned int count)
{
    if (count > SIZE_MAX / sizeof(Data_Type))
        return nullptr;
    return static_cast<Data_Type *>(std::realloc(cells, count * sizeof(Data_Type)));
}

} // namespace

void InitStack(stack *sk)
{
    sk->items = 0;
}

unsigned short IsEmptyStack(const stack *sk)
{
    return sk->items == 0 ? 1 : 0;
}

void PushStack(stack *sk, Data_Type item)
{
    if (sk->items == 0) {
        // An empty stack holds no array, whatever `values` says: start anew.
        auto *fresh = static_cast<Data_Type *>(std::malloc(sizeof(Data_Type)));
        if (fresh == nullptr)
            return;
        sk->values = fresh;
        sk->items = 1;
    } else {
        // A count that cannot grow is treated like a refused allocation.
        if (sk->items == UINT32_MAX)
            return;
        Data_Type *grown = ResizeCells(sk->values, sk->items + 1);
        if (grown == nullptr)
            return;
        sk->values = grown;
        ++sk->items;
    }
    sk->values[sk->items - 1] = item;
}

Data_Type PopStack(stack *sk)
{
    if (sk->items == 0)
        return ZeroCell();
    const Data_Type top = sk->values[sk->items - 1];
    if (sk->items == 1) {
        std::free(sk->values);
        sk->values = nullptr;
        sk->items = 0;
        return top;
    }
    // Shrinking may in principle fail too; the stack then keeps its top, and
    // the caller gets the same answer as from an empty stack.
    Data_Type *shrunk = ResizeCells(sk->values, sk->items - 1);
    if (shrunk == nullptr)
        return ZeroCell();
    sk->values = shrunk;
    --sk->items;
    return top;
}

void EmptyStack(stack *sk)
{
    while (IsEmptyStack(sk) == 0)
        PopStack(sk);
}

// The scratch stacks below are zero-initialised besides InitStack only
// because GCC's optimiser cannot see that a push onto an empty stack never
// reads `values`, and warns that it may be uninitialised.
void CopyStack(stack *sk, stack *copy)
{
    if (sk == copy) {
        // Copying a stack onto itself doubles it: take the copy from a
        // scratch stack first, as pushing while popping the same stack
        // would interleave the items.
        stack temp_sk{};
        InitStack(&temp_sk);
        CopyStack(sk, &temp_sk);
        CopyStack(&temp_sk, sk);
        EmptyStack(&temp_sk);
        return;
    }
    stack temp1_sk{};
    InitStack(&temp1_sk);
    // Upside down onto the scratch stack, sk's bottom item ending on top...
    while (IsEmptyStack(sk) == 0)
        PushStack(&temp1_sk, PopStack(sk));
    // ...and back, each item going to the copy and returning to sk in order.
    while (IsEmptyStack(&temp1_sk) == 0) {
        const Data_Type item = PopStack(&temp1_sk);
        PushStack(copy, item);
        PushStack(sk, item);
    }
}

void OppositeStack(stack *sk)
{
    stack temp_sk{};
    InitStack(&temp_sk);
    CopyStack(sk, &temp_sk);
    EmptyStack(sk);
    // The copy's top, sk's former top, is pushed first and ends at the bottom.
    while (IsEmptyStack(&temp_sk) == 0)
        PushStack(sk, PopStack(&temp_sk));
}

unsigned short IsEqualsStack(stack *sk1, stack *sk2)
{
    if (sk1 == sk2)
        return 1;
    unsigned short flag = 1;
    stack temp_sk{};
    InitStack(&temp_sk);
    // Pairs are compared from the top down and kept on the scratch stack,
    // sk1's item under sk2's, so both stacks can be rebuilt afterwards.
    while (IsEmptyStack(sk1) == 0 && IsEmptyStack(sk2) == 0 && flag != 0) {
        const Data_Type item_sk1 = PopStack(sk1);
        const Data_Type item_sk2 = PopStack(sk2);
        PushStack(&temp_sk, item_sk1);
        PushStack(&temp_sk, item_sk2);
        if (item_sk1.int_ != item_sk2.int_)
            flag = 0;
    }
    // Equal tops all the way down still leave stacks of different heights
    // unequal.
    if (IsEmptyStack(sk1) == 0 || IsEmptyStack(sk2) == 0)
        flag = 0;
    while (IsEmptyStack(&temp_sk) == 0) {
        PushStack(sk2, PopStack(&temp_sk));
        PushStack(sk1, PopStack(&temp_sk));
    }
    return flag;
}

unsigned int ItemsStack(stack *sk)
{
    unsigned int counter = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    CopyStack(sk, &temp_sk);
    while (IsEmptyStack(&temp_sk) == 0) {
        PopStack(&temp_sk);
        ++counter;
    }
    return counter;
}

int SumStack(stack *sk)
{
    // Added in unsigned arithmetic: a sum beyond the int range wraps modulo
    // 2^32 instead of overflowing.
    unsigned int sum = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    CopyStack(sk, &temp_sk);
    while (IsEmptyStack(&temp_sk) == 0)
        sum += static_cast<unsigned int>(PopStack(&temp_sk).int_);
    return static_cast<int>(sum);
}

unsigned short FindNumberInStack(stack *sk, Data_Type item)
{
    unsigned short found = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    CopyStack(sk, &temp_sk);
    while (IsEmptyStack(&temp_sk) == 0 && found == 0) {
        if (PopStack(&temp_sk).int_ == item.int_)
            found = 1;
    }
    EmptyStack(&temp_sk);
    return found;
}

void UnionStack(stack *sk1, stack *sk2)
{
    CopyStack(sk1, sk2);
}
