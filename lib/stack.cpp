// Stack of Data_Type cells, the bottom item in cell 0, kept in the
// exact-size cell array of cell_array.h: every push and every pop makes one
// call to the heap. The record belongs to the caller, the array to the stack.
// Only the four primitives (InitStack, IsEmptyStack, PushStack, PopStack)
// write the record's fields; the derived operations are built on them and
// on scratch stacks, and give their argument back holding what it held.
// Those that only look at a stack (ItemsStack, SumStack, FindNumberInStack)
// take their scratch copy by reading its cells, so they never write it.
//
// The heap is reached through malloc/realloc/free because C callers own the
// same records. When the heap refuses:
// - a push leaves the stack exactly as it was;
// - a pop is not affected: its shrink keeps the larger block (cell_array.h);
// - a derived operation gives up at the first refused push, takes back what
//   it did and puts every item back where it was. Only if the heap refuses a
//   push that puts an item back too is anything lost: that item and those not
//   yet back are released, and the stack keeps the unbroken bottom part it
//   has got back. Nothing is ever written through a null pointer and no cell
//   is invented.
//
// Every scratch stack is zero-initialised besides InitStack only because
// GCC's optimiser cannot see that a push onto an empty stack never reads
// `values`, and warns that it may be uninitialised.
#include "Lib.h"

#include "cell_array.h"

namespace {

// The push primitive, telling whether the item went on: PushStack has no
// result, and the derived operations must know when to give up.
bool Pushed(stack *sk, Data_Type item)
{
    return cell_array::Append(sk->values, sk->items, item);
}

// Puts `item` back onto `owner`, then the items of `scratch`, its top first,
// which is the order they came off. Should the heap refuse one of these
// pushes as well, the items have nowhere left to go: that one and the rest of
// `scratch` are released, and `owner` keeps the bottom part it has got back.
void GiveBack(stack *owner, Data_Type item, stack *scratch)
{
    bool kept = Pushed(owner, item);
    while (kept && IsEmptyStack(scratch) == 0)
        kept = Pushed(owner, PopStack(scratch));
    EmptyStack(scratch);
}

// CopyStack, telling whether the copy was made. When it was not, `copy` is
// exactly as it was (taking items off never needs the heap) and so is `sk`,
// unless putting its items back was refused too.
bool Copied(stack *sk, stack *copy)
{
    if (sk == copy) {
        // Copying a stack onto itself doubles it: take the copy from a
        // scratch stack first, as pushing while popping the same stack
        // would interleave the items.
        stack temp_sk{};
        InitStack(&temp_sk);
        const bool copied = Copied(sk, &temp_sk) && Copied(&temp_sk, sk);
        EmptyStack(&temp_sk);
        return copied;
    }
    stack temp1_sk{};
    InitStack(&temp1_sk);
    // Upside down onto the scratch stack, sk's bottom item ending on top...
    while (IsEmptyStack(sk) == 0) {
        const Data_Type item = PopStack(sk);
        if (!Pushed(&temp1_sk, item)) {
            GiveBack(sk, item, &temp1_sk);
            return false;
        }
    }
    // ...and back, each item going to the copy and returning to sk in order.
    unsigned int on_copy = 0;
    while (IsEmptyStack(&temp1_sk) == 0) {
        const Data_Type item = PopStack(&temp1_sk);
        const bool copied = Pushed(copy, item);
        if (copied)
            ++on_copy;
        if (copied && Pushed(sk, item))
            continue;
        for (; on_copy > 0; --on_copy)
            PopStack(copy);
        GiveBack(sk, item, &temp1_sk);
        return false;
    }
    return true;
}

// A copy of sk's items pushed onto `copy`, an empty scratch stack, bottom
// first, read from sk's cells: sk is only read, whatever the heap answers.
// When the heap refuses a push, `copy` is emptied again.
bool CopiedFrom(const stack *sk, stack *copy)
{
    for (unsigned int i = 0; i < sk->items; ++i) {
        if (!Pushed(copy, sk->values[i])) {
            EmptyStack(copy);
            return false;
        }
    }
    return true;
}

} // namespace

void InitStack(stack *sk) noexcept
{
    sk->items = 0;
}

unsigned short IsEmptyStack(const stack *sk) noexcept
{
    return sk->items == 0 ? 1 : 0;
}

void PushStack(stack *sk, Data_Type item) noexcept
{
    Pushed(sk, item);
}

Data_Type PopStack(stack *sk) noexcept
{
    if (sk->items == 0)
        return cell_array::ZeroCell();
    // A refused shrink only costs the spare cell: a pop that then failed
    // would leave callers unable to tell its all-zero cell from an item, or
    // to empty the stack.
    const Data_Type top = sk->values[sk->items - 1];
    cell_array::DropLast(sk->values, sk->items);
    return top;
}

void EmptyStack(stack *sk) noexcept
{
    while (IsEmptyStack(sk) == 0)
        PopStack(sk);
}

void CopyStack(stack *sk, stack *copy) noexcept
{
    Copied(sk, copy);
}

void OppositeStack(stack *sk) noexcept
{
    stack temp_sk{};
    InitStack(&temp_sk);
    if (!Copied(sk, &temp_sk))
        return;
    EmptyStack(sk);
    // The copy's top, sk's former top, is pushed first and ends at the bottom.
    while (IsEmptyStack(&temp_sk) == 0) {
        const Data_Type item = PopStack(&temp_sk);
        if (Pushed(sk, item))
            continue;
        // sk holds its former top items reversed and the scratch stack the
        // others in order: gather all of them, in order, on the scratch
        // stack again and copy them back. A refusal here loses items, sk
        // keeping the bottom part of the new order that it holds by then.
        bool kept = Pushed(&temp_sk, item);
        while (kept && IsEmptyStack(sk) == 0)
            kept = Pushed(&temp_sk, PopStack(sk));
        if (kept)
            Copied(&temp_sk, sk);
        EmptyStack(&temp_sk);
        return;
    }
}

unsigned short IsEqualsStack(stack *sk1, stack *sk2) noexcept
{
    if (sk1 == sk2)
        return 1;
    unsigned short flag = 1;
    bool refused = false; // the heap has refused a push in this call
    bool kept = true;     // no item has been lost
    stack temp_sk{};
    InitStack(&temp_sk);
    // An item goes back onto the stack it came from. The call's first
    // refused push is tried once more; after that a refusal leaves the items
    // nowhere to go, and every one not yet back is released.
    auto put_back = [&](stack *owner, Data_Type item) {
        if (!kept || Pushed(owner, item))
            return;
        if (!refused) {
            refused = true;
            if (Pushed(owner, item))
                return;
        }
        kept = false;
    };
    // Pairs are compared from the top down and kept on the scratch stack,
    // sk1's item under sk2's, so both stacks can be rebuilt afterwards.
    while (IsEmptyStack(sk1) == 0 && IsEmptyStack(sk2) == 0 && flag != 0) {
        const Data_Type item_sk1 = PopStack(sk1);
        const Data_Type item_sk2 = PopStack(sk2);
        const bool kept_sk1 = Pushed(&temp_sk, item_sk1);
        if (kept_sk1 && Pushed(&temp_sk, item_sk2)) {
            if (item_sk1.int_ != item_sk2.int_)
                flag = 0;
            continue;
        }
        // No room to keep the pair: the comparison is given up, 0 standing
        // for "not shown equal", and this pair is the first to go back.
        if (kept_sk1)
            PopStack(&temp_sk);
        refused = true;
        flag = 0;
        put_back(sk2, item_sk2);
        put_back(sk1, item_sk1);
    }
    // Equal tops all the way down still leave stacks of different heights
    // unequal.
    if (IsEmptyStack(sk1) == 0 || IsEmptyStack(sk2) == 0)
        flag = 0;
    while (IsEmptyStack(&temp_sk) == 0) {
        put_back(sk2, PopStack(&temp_sk));
        put_back(sk1, PopStack(&temp_sk));
    }
    return flag;
}

unsigned int ItemsStack(const stack *sk) noexcept
{
    unsigned int counter = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    if (!CopiedFrom(sk, &temp_sk))
        return 0;
    while (IsEmptyStack(&temp_sk) == 0) {
        PopStack(&temp_sk);
        ++counter;
    }
    return counter;
}

int SumStack(const stack *sk) noexcept
{
    // Added in unsigned arithmetic: a sum beyond the int range wraps modulo
    // 2^32 instead of overflowing.
    unsigned int sum = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    if (!CopiedFrom(sk, &temp_sk))
        return 0;
    while (IsEmptyStack(&temp_sk) == 0)
        sum += static_cast<unsigned int>(PopStack(&temp_sk).int_);
    return static_cast<int>(sum);
}

unsigned short FindNumberInStack(const stack *sk, Data_Type item) noexcept
{
    unsigned short found = 0;
    stack temp_sk{};
    InitStack(&temp_sk);
    if (!CopiedFrom(sk, &temp_sk))
        return 0;
    while (IsEmptyStack(&temp_sk) == 0 && found == 0) {
        if (PopStack(&temp_sk).int_ == item.int_)
            found = 1;
    }
    EmptyStack(&temp_sk);
    return found;
}

void UnionStack(stack *sk1, stack *sk2) noexcept
{
    CopyStack(sk1, sk2);
}
