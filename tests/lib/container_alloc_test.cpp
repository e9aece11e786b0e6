// Refused allocations in the containers. This executable is linked with
// --wrap=malloc and --wrap=realloc, so Lib's calls reach the wrappers below;
// they pass every call through unless a test has armed a refusal: of the
// next call, or of the n-th call from then on and, if asked, of every call
// after it. Each test checks that the operation did meet the refusal and
// that the container is left in the state the refusal allows.
#include "Lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
}

namespace {

// Calls are counted while a refusal is armed; call number `first` is refused,
// and with `onwards` every later one too.
struct Refusal {
    bool armed = false;
    long first = 0;
    bool onwards = false;
    long calls = 0;
    long refused = 0;
    long refused_growths = 0; // refused calls that asked for more memory
};
Refusal refusal;

// An operation that keeps asking the heap while it is refused never ends:
// stop the run with a message instead of hanging it.
constexpr long kRunawayCalls = 100000;

bool TakeRefusal()
{
    if (!refusal.armed)
        return false;
    if (++refusal.calls > kRunawayCalls) {
        std::fputs("the operation keeps calling the heap while it is refused\n", stderr);
        std::abort();
    }
    const bool refuse = refusal.calls == refusal.first || (refusal.onwards && refusal.calls > refusal.first);
    if (refuse)
        ++refusal.refused;
    return refuse;
}

// The size of every block handed out, newest last, so that a refused realloc
// can be told to be a shrink (a pop) or a growth. Cleared by each scenario,
// which builds its stacks afresh, so every block Lib resizes is in it.
struct Block {
    void *ptr;
    std::size_t size;
};
Block blocks[1 << 14];
std::size_t block_count = 0;
bool blocks_overflowed = false;

void NoteBlock(void *ptr, std::size_t size)
{
    if (ptr == nullptr)
        return;
    if (block_count == std::size(blocks)) {
        blocks_overflowed = true;
        return;
    }
    blocks[block_count++] = {ptr, size};
}

// 0 when the block is unknown, which makes a refused realloc of it count as
// a growth, the case whose checks are the weaker.
std::size_t BlockSize(void *ptr)
{
    for (std::size_t i = block_count; i-- > 0;)
        if (blocks[i].ptr == ptr)
            return blocks[i].size;
    return 0;
}

} // namespace

extern "C" {
void *__wrap_malloc(std::size_t size)
{
    if (TakeRefusal()) {
        ++refusal.refused_growths;
        return nullptr;
    }
    void *block = __real_malloc(size);
    NoteBlock(block, size);
    return block;
}
void *__wrap_realloc(void *ptr, std::size_t size)
{
    if (TakeRefusal()) {
        if (ptr == nullptr || size >= BlockSize(ptr))
            ++refusal.refused_growths;
        return nullptr;
    }
    void *block = __real_realloc(ptr, size);
    NoteBlock(block, size);
    return block;
}
}

namespace {

void Arm(long first, bool onwards)
{
    refusal = Refusal{};
    refusal.first = first;
    refusal.onwards = onwards;
    refusal.armed = true;
}

void Disarm()
{
    refusal.armed = false;
}

// Runs one operation with its next heap call refused and reports whether it
// asked.
template <typename Operation>
bool Refused(Operation operation)
{
    Arm(1, false);
    operation();
    Disarm();
    return refusal.refused == 1;
}

Data_Type Cell(int value)
{
    Data_Type cell;
    std::memset(&cell, 0, sizeof cell);
    cell.int_ = value;
    return cell;
}

bool IsZero(const Data_Type &cell)
{
    const unsigned char zero[sizeof(Data_Type)] = {};
    return std::memcmp(&cell, zero, sizeof cell) == 0;
}

// Records that share the stack's layout: the array's address and every cell.
template <typename Record>
struct Snapshot {
    Data_Type *values;
    unsigned int items;
    Data_Type cells[4];
    explicit Snapshot(const Record &r) : values(r.values), items(r.items), cells{}
    {
        if (r.items != 0)
            std::memcpy(cells, r.values, r.items * sizeof(Data_Type));
    }
    bool Same(const Record &r) const
    {
        return r.values == values && r.items == items &&
               (items == 0 || std::memcmp(cells, r.values, items * sizeof(Data_Type)) == 0);
    }
};

// The whole cells, bottom first, read from the record so that looking does
// not disturb the stack; each must be a Cell() of its int_.
std::vector<int> Contents(const stack &sk)
{
    std::vector<int> values;
    for (unsigned int i = 0; i < sk.items; ++i) {
        values.push_back(sk.values[i].int_);
        const Data_Type expected = Cell(sk.values[i].int_);
        if (std::memcmp(&sk.values[i], &expected, sizeof expected) != 0)
            values.push_back(-999999); // a damaged cell never matches
    }
    return values;
}

TEST(ContainerAllocation, RefusedStackPushChangesNothingAndRefusedShrinkStillPops)
{
    Data_Type not_heap[1];
    stack sk;
    sk.values = not_heap;
    InitStack(&sk);
    EXPECT_TRUE(Refused([&] { PushStack(&sk, Cell(1)); }));
    EXPECT_EQ(sk.items, 0u);
    EXPECT_EQ(sk.values, not_heap);

    for (int v : {1, 2, 3})
        PushStack(&sk, Cell(v));
    const Snapshot<stack> before(sk);
    EXPECT_TRUE(Refused([&] { PushStack(&sk, Cell(4)); }));
    EXPECT_TRUE(before.Same(sk));

    // The refused shrink keeps the three-cell array, whose first two cells
    // are the items left.
    Data_Type popped;
    EXPECT_TRUE(Refused([&] { popped = PopStack(&sk); }));
    EXPECT_EQ(std::memcmp(&popped, &before.cells[2], sizeof popped), 0);
    EXPECT_EQ(sk.values, before.values);
    EXPECT_EQ(Contents(sk), (std::vector<int>{1, 2}));

    // And it goes on working: the next push resizes it to its exact size.
    PushStack(&sk, Cell(5));
    EXPECT_EQ(Contents(sk), (std::vector<int>{1, 2, 5}));
    EXPECT_TRUE(Refused([&] { popped = PopStack(&sk); }));
    EXPECT_TRUE(Refused([&] { popped = PopStack(&sk); }));
    EXPECT_EQ(popped.int_, 2);
    EXPECT_EQ(Contents(sk), (std::vector<int>{1}));
    EXPECT_EQ(PopStack(&sk).int_, 1);
    EXPECT_EQ(sk.values, nullptr);
    EXPECT_TRUE(IsZero(PopStack(&sk)));
}

// A derived operation (or EmptyStack) on stacks a and b, bottom first: what
// both hold afterwards and its result, and what it gives when it gives up.
struct StackCase {
    const char *name;
    std::vector<int> a, b;
    std::vector<int> a_after, b_after;
    long result, given_up;
    bool b_is_destination; // b, which only receives, is always put right
    long (*run)(stack *a, stack *b);
};

const StackCase kStackCases[] = {
    {"CopyStack", {1, 2, 3}, {9}, {1, 2, 3}, {9, 1, 2, 3}, 0, 0, true,
     [](stack *a, stack *b) -> long {
         CopyStack(a, b);
         return 0;
     }},
    {"CopyStack onto itself", {1, 2, 3}, {}, {1, 2, 3, 1, 2, 3}, {}, 0, 0, false,
     [](stack *a, stack *) -> long {
         CopyStack(a, a);
         return 0;
     }},
    {"UnionStack", {1, 2}, {7}, {1, 2}, {7, 1, 2}, 0, 0, true,
     [](stack *a, stack *b) -> long {
         UnionStack(a, b);
         return 0;
     }},
    {"OppositeStack", {1, 2, 3}, {}, {3, 2, 1}, {}, 0, 0, false,
     [](stack *a, stack *) -> long {
         OppositeStack(a);
         return 0;
     }},
    {"IsEqualsStack equal", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 1, 0, false,
     [](stack *a, stack *b) -> long { return IsEqualsStack(a, b); }},
    {"IsEqualsStack unequal", {1, 2, 3}, {1, 5, 3}, {1, 2, 3}, {1, 5, 3}, 0, 0, false,
     [](stack *a, stack *b) -> long { return IsEqualsStack(a, b); }},
    {"ItemsStack", {1, 2, 3}, {}, {1, 2, 3}, {}, 3, 0, false,
     [](stack *a, stack *) -> long { return ItemsStack(a); }},
    {"SumStack", {1, 2, 3}, {}, {1, 2, 3}, {}, 6, 0, false,
     [](stack *a, stack *) -> long { return SumStack(a); }},
    {"FindNumberInStack bottom", {1, 2, 3}, {}, {1, 2, 3}, {}, 1, 0, false,
     [](stack *a, stack *) -> long { return FindNumberInStack(a, Cell(1)); }},
    {"FindNumberInStack top", {1, 2, 3}, {}, {1, 2, 3}, {}, 1, 0, false,
     [](stack *a, stack *) -> long { return FindNumberInStack(a, Cell(3)); }},
    {"EmptyStack", {1, 2, 3}, {}, {}, {}, 0, 0, false,
     [](stack *a, stack *) -> long {
         EmptyStack(a);
         return 0;
     }},
};

bool IsBottomPart(const std::vector<int> &part, const std::vector<int> &of)
{
    return part.size() <= of.size() && std::equal(part.begin(), part.end(), of.begin());
}

struct Outcome {
    long refused, refused_growths;
};

// Runs the case on fresh stacks with heap call #first refused (and with
// `onwards` every later call too), checks both stacks and the result, and
// releases the stacks.
Outcome RunRefusing(const StackCase &c, long first, bool onwards)
{
    SCOPED_TRACE(testing::Message() << c.name << ", call #" << first << (onwards ? " onwards" : " alone"));
    block_count = 0;
    stack a{}, b{};
    InitStack(&a);
    InitStack(&b);
    for (int v : c.a)
        PushStack(&a, Cell(v));
    for (int v : c.b)
        PushStack(&b, Cell(v));
    Arm(first, onwards);
    const long result = c.run(&a, &b);
    Disarm();
    const Outcome outcome{refusal.refused, refusal.refused_growths};
    EXPECT_FALSE(blocks_overflowed);

    const std::vector<int> got_a = Contents(a), got_b = Contents(b);
    if (outcome.refused_growths == 0) {
        // Nothing refused but shrinks, which pops take in their stride.
        EXPECT_EQ(got_a, c.a_after);
        EXPECT_EQ(got_b, c.b_after);
        EXPECT_EQ(result, c.result);
    } else if (!onwards) {
        // One refused push: given up, and every item put back.
        EXPECT_EQ(got_a, c.a);
        EXPECT_EQ(got_b, c.b);
        EXPECT_TRUE(result == c.result || result == c.given_up) << result;
    } else {
        // The put-back pushes may be refused too: items may be lost, but
        // each stack keeps a bottom part of what it held, before or after,
        // and a destination is put right as taking items off needs no heap.
        EXPECT_TRUE(IsBottomPart(got_a, c.a) || IsBottomPart(got_a, c.a_after)) << testing::PrintToString(got_a);
        if (c.b_is_destination) {
            EXPECT_EQ(got_b, c.b);
        } else {
            EXPECT_TRUE(IsBottomPart(got_b, c.b) || IsBottomPart(got_b, c.b_after)) << testing::PrintToString(got_b);
        }
        EXPECT_TRUE(result == c.result || result == c.given_up) << result;
    }
    EXPECT_EQ(a.items == 0, a.values == nullptr);
    EXPECT_EQ(b.items == 0, b.values == nullptr);
    EmptyStack(&a);
    EmptyStack(&b);
    return outcome;
}

// Every heap call each operation makes is refused in turn, alone and with
// all later calls, until the operation makes fewer calls than the number
// refused. A pop whose shrink is refused still pops, so only refused pushes
// make an operation give up; refusing every call also shows that nothing
// loops for ever on a heap that keeps refusing.
TEST(ContainerAllocation, RefusedHeapCallsInDerivedStackOperations)
{
    for (const StackCase &c : kStackCases) {
        for (const bool onwards : {false, true}) {
            long shrinks = 0, growths = 0, first = 1;
            for (;; ++first) {
                ASSERT_LT(first, 1000) << c.name;
                const Outcome outcome = RunRefusing(c, first, onwards);
                if (outcome.refused == 0)
                    break;
                if (outcome.refused_growths == 0)
                    ++shrinks;
                else
                    ++growths;
            }
            // Refused alone, calls of both kinds were met (EmptyStack only
            // pops), so neither branch of the checks went unused.
            if (!onwards) {
                EXPECT_GT(shrinks, 0) << c.name;
            }
            if (std::strcmp(c.name, "EmptyStack") != 0) {
                EXPECT_GT(growths, 0) << c.name;
            }
        }
    }
}

TEST(ContainerAllocation, RefusedQueueInsertLeavesTheQueueAsItWasAndRemovalStillRemoves)
{
    Data_Type not_heap[1];
    queue q;
    q.values = not_heap;
    InitQueue(&q);
    EXPECT_TRUE(Refused([&] { InsertQueue(&q, Cell(1)); }));
    EXPECT_EQ(q.items, 0u);
    EXPECT_EQ(q.values, not_heap);

    for (int v : {1, 2, 3})
        InsertQueue(&q, Cell(v));
    const Snapshot<queue> before(q);
    EXPECT_TRUE(Refused([&] { InsertQueue(&q, Cell(4)); }));
    EXPECT_TRUE(before.Same(q));
    // A removal whose shrink is refused still removes: the queue keeps its
    // larger block, and a loop emptying the queue ends.
    Data_Type removed;
    EXPECT_TRUE(Refused([&] { removed = RemoveQueue(&q); }));
    EXPECT_EQ(removed.int_, 1);
    EXPECT_EQ(q.items, 2u);
    EXPECT_EQ(q.values, before.values);
    for (int v : {2, 3})
        EXPECT_EQ(RemoveQueue(&q).int_, v);
    EXPECT_EQ(q.items, 0u);
}

TEST(ContainerAllocation, RefusedListNodesLeaveTheListsAsTheyWere)
{
    LLL *head = nullptr;
    EXPECT_TRUE(Refused([&] { PushList(&head); }));
    EXPECT_EQ(head, nullptr);
    PushList(&head);
    head->next = nullptr;
    EXPECT_TRUE(Refused([&] { InsertAfterList(head); }));
    EXPECT_EQ(head->next, nullptr);
    PopList(&head);

    DLLL *dhead = nullptr;
    EXPECT_TRUE(Refused([&] { PushDLLL(&dhead); }));
    EXPECT_EQ(dhead, nullptr);
    PushDLLL(&dhead);
    PushDLLL(&dhead);
    DLLL *first = dhead, *second = dhead->next;
    EXPECT_TRUE(Refused([&] { InsertAfterDLLL(first); }));
    EXPECT_TRUE(Refused([&] { InsertBeforeDLLL(second); }));
    EXPECT_EQ(dhead, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(second->next, nullptr);
    PopDLLL(&dhead);
    PopDLLL(&dhead);
}

// InsertEnd moves the caller's pointer onto the new node: with no new node it
// must not move, or the circle would seem turned by one.
TEST(ContainerAllocation, RefusedCircularNodesLeaveTheCirclesAsTheyWere)
{
    CLLL *end = nullptr;
    EXPECT_TRUE(Refused([&] { InsertLastCLLL(&end); }));
    EXPECT_EQ(end, nullptr);
    InsertLastCLLL(&end);
    InsertEndCLLL(&end);
    CLLL *first = end->next;
    CLLL *const kept_end = end;
    EXPECT_TRUE(Refused([&] { InsertAfterCLLL(first); }));
    EXPECT_TRUE(Refused([&] { InsertEndCLLL(&end); }));
    EXPECT_EQ(end, kept_end);
    EXPECT_EQ(end->next, first);
    EXPECT_EQ(first->next, end);
    DeleteEndCLLL(&end);
    DeleteLastCLLL(&end);

    CDLLL *dend = nullptr;
    EXPECT_TRUE(Refused([&] { InsertLastCDLLL(&dend); }));
    EXPECT_EQ(dend, nullptr);
    InsertLastCDLLL(&dend);
    InsertEndCDLLL(&dend);
    CDLLL *dfirst = dend->next;
    CDLLL *const kept_dend = dend;
    EXPECT_TRUE(Refused([&] { InsertAfterCDLLL(dfirst); }));
    EXPECT_TRUE(Refused([&] { InsertBeforeCDLLL(dfirst); }));
    EXPECT_TRUE(Refused([&] { InsertEndCDLLL(&dend); }));
    EXPECT_EQ(dend, kept_dend);
    EXPECT_EQ(dend->next, dfirst);
    EXPECT_EQ(dend->prev, dfirst);
    EXPECT_EQ(dfirst->next, dend);
    EXPECT_EQ(dfirst->prev, dend);
    DeleteCDLLL(dfirst);
    DeleteLastCDLLL(&dend);
}

} // namespace
