// The containers' calls to the heap. This executable is linked with
// --wrap=malloc, --wrap=realloc and --wrap=free, so Lib's calls reach the
// wrappers below. They keep a table of the blocks live (handed out and not
// yet given back), so a test can count them around an operation, and pass
// every call through unless a test has armed a refusal: of a run of calls by
// their number, or of chosen growths (calls that ask for more memory) by
// theirs. Each test checks that the operation did meet the refusal and that
// the container is left in the state the refusal allows.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "cell_array.h"
#include "container_contents.h"

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
void __real_free(void *ptr);
}

// Where the C++ runtime is linked statically (as on the cross builds), its
// calls to malloc and free are wrapped too. The test's own containers and
// messages take their memory here, straight from the heap, so that only
// Lib's blocks are counted and refused.
void *operator new(std::size_t size)
{
    if (void *block = __real_malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void operator delete(void *block) noexcept
{
    __real_free(block);
}
void operator delete(void *block, std::size_t) noexcept
{
    __real_free(block);
}

namespace {

using testing_support::Cell;
using testing_support::Contents;
using testing_support::IsZeroCell;
using testing_support::SameCell;
using testing_support::Values;

// Calls are counted while a refusal is armed. Either calls number first to
// last are refused, or, when `growths` names any, the growths of those
// numbers (counted from 1 among growths alone) and nothing else.
struct Refusal {
    bool armed = false;
    long first = 0;
    long last = 0;
    long growths[4] = {};
    long calls = 0;
    long growth_calls = 0;
    long refused = 0;
    long refused_growths = 0;
    std::size_t last_size = 0; // the size the latest call asked for
};
Refusal refusal;

// An operation that keeps asking the heap while it is refused never ends:
// stop the run with a message instead of hanging it.
constexpr long runaway_calls = 100000;

bool TakeRefusal(bool growth, std::size_t size)
{
    if (!refusal.armed)
        return false;
    if (++refusal.calls > runaway_calls) {
        std::fputs("the operation keeps calling the heap while it is refused\n", stderr);
        std::abort();
    }
    refusal.last_size = size;
    if (growth)
        ++refusal.growth_calls;
    bool refuse;
    if (refusal.growths[0] != 0)
        refuse = growth && std::find(std::begin(refusal.growths), std::end(refusal.growths),
                                     refusal.growth_calls) != std::end(refusal.growths);
    else
        refuse = refusal.calls >= refusal.first && refusal.calls <= refusal.last;
    if (refuse) {
        ++refusal.refused;
        if (growth)
            ++refusal.refused_growths;
    }
    return refuse;
}

// The blocks live, each with its size, so that a realloc can be told to be a
// shrink (a pop) or a growth, and so that a test can count them.
struct Block {
    void *ptr;
    std::size_t size;
};
Block blocks[1 << 12];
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

Block *FindBlock(const void *ptr)
{
    for (std::size_t i = 0; i < block_count; ++i)
        if (blocks[i].ptr == ptr)
            return &blocks[i];
    return nullptr;
}

// Blocks from elsewhere (another library's, given back through this
// executable's free) were never noted and are passed over.
void ForgetBlock(const void *ptr)
{
    if (Block *block = FindBlock(ptr))
        *block = blocks[--block_count];
}

// 0 when the block is unknown, which makes a refused realloc of it count as
// a growth, the case whose checks are the weaker.
std::size_t BlockSize(const void *ptr)
{
    const Block *block = FindBlock(ptr);
    return block == nullptr ? 0 : block->size;
}

long LiveBlocks()
{
    return static_cast<long>(block_count);
}

bool IsLive(const void *ptr)
{
    return FindBlock(ptr) != nullptr;
}

} // namespace

extern "C" {
void *__wrap_malloc(std::size_t size)
{
    if (TakeRefusal(true, size))
        return nullptr;
    void *block = __real_malloc(size);
    NoteBlock(block, size);
    return block;
}
void *__wrap_realloc(void *ptr, std::size_t size)
{
    if (TakeRefusal(ptr == nullptr || size >= BlockSize(ptr), size))
        return nullptr;
    void *block = __real_realloc(ptr, size);
    if (block != nullptr) {
        ForgetBlock(ptr);
        NoteBlock(block, size);
    }
    return block;
}
void __wrap_free(void *ptr)
{
    ForgetBlock(ptr);
    __real_free(ptr);
}
}

namespace {

void Arm(long first, long last)
{
    refusal = Refusal{};
    refusal.first = first;
    refusal.last = last;
    refusal.armed = true;
}

void ArmGrowths(std::initializer_list<long> numbers)
{
    refusal = Refusal{};
    std::copy(numbers.begin(), numbers.end(), refusal.growths);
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
    Arm(1, 1);
    operation();
    Disarm();
    return refusal.refused == 1;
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
    EXPECT_TRUE(SameCell(popped, before.cells[2]));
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
    EXPECT_TRUE(IsZeroCell(PopStack(&sk)));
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

const StackCase stack_cases[] = {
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

// How many calls from the first refused one are refused too.
struct Span {
    const char *name;
    long more;
};
const Span spans[] = {{"alone", 0}, {"and the next", 1}, {"onwards", LONG_MAX / 2}};

// Runs the case on fresh stacks with heap calls #first to #first + more
// refused, checks both stacks, the result and the blocks left live, and
// releases the stacks.
Outcome RunRefusing(const StackCase &c, long first, const Span &span)
{
    SCOPED_TRACE(testing::Message() << c.name << ", call #" << first << " " << span.name);
    const long live_before = LiveBlocks();
    stack a{}, b{};
    InitStack(&a);
    InitStack(&b);
    for (int v : c.a)
        PushStack(&a, Cell(v));
    for (int v : c.b)
        PushStack(&b, Cell(v));
    Arm(first, first + span.more);
    const long result = c.run(&a, &b);
    Disarm();
    const long live_after = LiveBlocks();
    const Outcome outcome{refusal.refused, refusal.refused_growths};
    EXPECT_FALSE(blocks_overflowed);

    const std::vector<int> got_a = Contents(a), got_b = Contents(b);
    if (outcome.refused_growths == 0) {
        // Nothing refused but shrinks, which pops take in their stride.
        EXPECT_EQ(got_a, c.a_after);
        EXPECT_EQ(got_b, c.b_after);
        EXPECT_EQ(result, c.result);
    } else if (outcome.refused_growths == 1) {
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
    // Each stack holds one block while it holds items, and the scratch
    // stacks none at all once the operation is over.
    EXPECT_EQ(live_after - live_before, (a.items != 0 ? 1 : 0) + (b.items != 0 ? 1 : 0));
    EmptyStack(&a);
    EmptyStack(&b);
    EXPECT_EQ(LiveBlocks(), live_before);
    return outcome;
}

// Every heap call each operation makes is refused in turn, alone, with the
// next one and with all later calls, until the operation makes fewer calls
// than the number refused. A pop whose shrink is refused still pops, so only
// refused pushes make an operation give up; refusing every call also shows
// that nothing loops for ever on a heap that keeps refusing.
TEST(ContainerAllocation, RefusedHeapCallsInDerivedStackOperations)
{
    for (const StackCase &c : stack_cases) {
        for (const Span &span : spans) {
            long shrinks = 0, growths = 0, first = 1;
            for (;; ++first) {
                ASSERT_LT(first, 1000) << c.name;
                const Outcome outcome = RunRefusing(c, first, span);
                if (outcome.refused == 0)
                    break;
                if (outcome.refused_growths == 0)
                    ++shrinks;
                else
                    ++growths;
            }
            // Refused alone, calls of both kinds were met (EmptyStack only
            // pops), so neither branch of the checks went unused.
            if (span.more == 0) {
                EXPECT_GT(shrinks, 0) << c.name;
            }
            if (std::strcmp(c.name, "EmptyStack") != 0) {
                EXPECT_GT(growths, 0) << c.name << " " << span.name;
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

// When the heap refuses a push that puts an item back, then refuses again,
// then accepts, the stacks end exactly as the derived operations have it:
// IsEqualsStack tries the call's first refused push once more, and any item
// that cannot go back is released with every item not yet back, so that
// each stack keeps an unbroken bottom part. The growths are numbered from
// the operation's first.
TEST(ContainerAllocation, RepeatedRefusalsWhilePuttingBack)
{
    struct Case {
        const char *name;
        Values a, b;
        std::initializer_list<long> refused;
        Values a_after, b_after;
        long result;
        long (*run)(stack *a, stack *b);
    };
    auto equals = [](stack *a, stack *b) -> long { return IsEqualsStack(a, b); };
    auto copy = [](stack *a, stack *b) -> long {
        CopyStack(a, b);
        return 0;
    };
    auto opposite = [](stack *a, stack *) -> long {
        OppositeStack(a);
        return 0;
    };
    // IsEqualsStack's walk of equal stacks makes growths 1 to 6, putting
    // back 7 to 12 (b's item before a's); of these unequal ones, 1 to 4
    // (the walk stops at the second pair) and 5 to 8; CopyStack's go onto the scratch stack (1 to 3), then
    // alternately onto the copy and back onto the source; OppositeStack
    // copies (1 to 9), then pushes the reversed items (10 to 12).
    const Case cases[] = {
        {"IsEqualsStack: a put-back push and its retry", {1, 2, 3}, {1, 2, 3}, {9, 10}, {1}, {1}, 1, equals},
        {"IsEqualsStack: a walk push, then a put-back push", {1, 2, 3}, {1, 2, 3}, {3, 4}, {1}, {1}, 0, equals},
        {"IsEqualsStack: a put-back push saved by its retry, then another", {1, 2, 3}, {1, 2, 3}, {7, 9}, {},
         {1}, 1, equals},
        {"IsEqualsStack unequal: a put-back push and its retry", {1, 2, 3}, {1, 5, 3}, {7, 8}, {1, 2}, {1, 5}, 0,
         equals},
        {"CopyStack: a scratch push, then its put-back", {1, 2, 3}, {9}, {2, 3}, {1}, {9}, 0, copy},
        {"CopyStack: a push back onto the source, then its put-back", {1, 2, 3}, {9}, {7, 8}, {1}, {9}, 0, copy},
        {"OppositeStack: a reversed push, then gathering it back", {1, 2, 3}, {}, {11, 12}, {3}, {}, 0, opposite},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const long live_before = LiveBlocks();
        stack a{}, b{};
        InitStack(&a);
        InitStack(&b);
        for (int v : c.a)
            PushStack(&a, Cell(v));
        for (int v : c.b)
            PushStack(&b, Cell(v));
        ArmGrowths(c.refused);
        const long result = c.run(&a, &b);
        Disarm();
        EXPECT_EQ(refusal.refused, static_cast<long>(c.refused.size()));
        EXPECT_EQ(Contents(a), c.a_after);
        EXPECT_EQ(Contents(b), c.b_after);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(LiveBlocks() - live_before, (a.items != 0 ? 1 : 0) + (b.items != 0 ? 1 : 0));
        EmptyStack(&a);
        EmptyStack(&b);
        EXPECT_EQ(LiveBlocks(), live_before);
    }
}

// The largest count of cells is the one whose byte size still fits, checked
// against the product taken with an overflow test.
TEST(ContainerAllocation, CellCountFitsUpToTheLargestByteSize)
{
    const struct {
        std::size_t count, size_max;
        bool fits;
    } cases[] = {
        {0, 0, true},
        {1, 7, false},
        {1, 8, true},
        {1, 15, true},
        {2, 15, false},
        {2, 16, true},
        {UINT32_MAX / 8, UINT32_MAX, true},
        {UINT32_MAX / 8 + 1, UINT32_MAX, false},
        {SIZE_MAX / 8, SIZE_MAX, true},
        {SIZE_MAX / 8 + 1, SIZE_MAX, false},
        {SIZE_MAX, SIZE_MAX, false},
    };
    for (const auto &c : cases) {
        std::size_t bytes = 0;
        const bool overflows = __builtin_mul_overflow(c.count, sizeof(Data_Type), &bytes);
        EXPECT_EQ(!overflows && bytes <= c.size_max, c.fits) << c.count << " of " << c.size_max;
        EXPECT_EQ(cell_array::CountFits(c.count, c.size_max), c.fits) << c.count << " of " << c.size_max;
    }
}

// A push onto a stack or a queue of items cells asks the heap for items + 1
// cells, save at the largest count, which cannot grow: there the push is
// refused without a call. Records made up for it, each call refused, so no
// such array is ever needed.
TEST(ContainerAllocation, GrowthStopsAtTheLargestCount)
{
    const struct {
        const char *name;
        void (*run)(Data_Type *values, unsigned int items);
    } operations[] = {
        {"PushStack",
         [](Data_Type *values, unsigned int items) {
             stack sk{values, items};
             PushStack(&sk, Cell(1));
             EXPECT_EQ(sk.values, values);
             EXPECT_EQ(sk.items, items);
         }},
        {"InsertQueue",
         [](Data_Type *values, unsigned int items) {
             queue q{values, items};
             InsertQueue(&q, Cell(1));
             EXPECT_EQ(q.values, values);
             EXPECT_EQ(q.items, items);
         }},
    };
    // The heap is asked for one more cell unless the count would pass the
    // largest unsigned int, or its size in bytes the largest size_t (as
    // UINT32_MAX - 1 items do on a 32-bit target).
    const unsigned int counts[] = {1, UINT32_MAX - 1, UINT32_MAX};
    Data_Type not_heap[1] = {Cell(7)};
    for (const auto &operation : operations) {
        for (const unsigned int items : counts) {
            SCOPED_TRACE(testing::Message() << operation.name << " on " << items << " items");
            const bool asks = items < UINT32_MAX && std::uint64_t{items} + 1 <= SIZE_MAX / sizeof(Data_Type);
            Arm(1, LONG_MAX / 2);
            operation.run(not_heap, items);
            Disarm();
            EXPECT_EQ(refusal.calls, asks ? 1 : 0);
            if (asks) {
                EXPECT_EQ(refusal.last_size, (std::size_t{items} + 1) * sizeof(Data_Type));
            }
            EXPECT_EQ(not_heap[0].int_, 7);
        }
    }
}

// What a removal gave back: blocks fewer than before, whether the node it
// had to release is still live, and whether the list is as it should be.
struct Removal {
    long released;
    bool node_live;
    bool shape;
};

template <typename Remove>
Removal Measure(const void *node, Remove remove)
{
    const long before = LiveBlocks();
    const bool shape = remove();
    return {before - LiveBlocks(), node != nullptr && IsLive(node), shape};
}

// Every removal of every list kind gives back exactly the node it unlinks,
// and a call outside what a removal expects gives back nothing.
TEST(ContainerAllocation, EveryListRemovalReleasesItsNode)
{
    using testing_support::IsCDLLL;
    using testing_support::IsCLLL;
    using testing_support::IsDLLL;
    using testing_support::ListValues;
    using testing_support::Nth;
    using testing_support::OwnedCDLLL;
    using testing_support::OwnedCLLL;
    using testing_support::OwnedDLLL;
    using testing_support::OwnedList;
    const struct {
        const char *name;
        long released;
        Removal (*run)();
    } cases[] = {
        {"PopList of three", 1,
         [] {
             OwnedList l({1, 2, 3});
             return Measure(l.head, [&] {
                 PopList(&l.head);
                 return ListValues(l.head) == Values{2, 3};
             });
         }},
        {"PopList of one", 1,
         [] {
             OwnedList l({1});
             return Measure(l.head, [&] {
                 PopList(&l.head);
                 return l.head == nullptr;
             });
         }},
        {"DeleteList in the middle", 1,
         [] {
             OwnedList l({1, 2, 3});
             return Measure(l.head->next, [&] {
                 DeleteList(l.head);
                 return ListValues(l.head) == Values{1, 3};
             });
         }},
        {"DeleteList of the last node", 1,
         [] {
             OwnedList l({1, 2});
             return Measure(l.head->next, [&] {
                 DeleteList(l.head);
                 return ListValues(l.head) == Values{1};
             });
         }},
        {"DeleteList given the last node", 0,
         [] {
             OwnedList l({1, 2});
             return Measure(nullptr, [&] {
                 DeleteList(l.head->next);
                 return ListValues(l.head) == Values{1, 2};
             });
         }},
        {"PopDLLL of two", 1,
         [] {
             OwnedDLLL l({1, 2});
             return Measure(l.head, [&] {
                 PopDLLL(&l.head);
                 return IsDLLL(l.head, {2});
             });
         }},
        {"PopDLLL of one", 1,
         [] {
             OwnedDLLL l({1});
             return Measure(l.head, [&] {
                 PopDLLL(&l.head);
                 return l.head == nullptr;
             });
         }},
        {"DeleteDLLL in the middle", 1,
         [] {
             OwnedDLLL l({1, 2, 3});
             DLLL *node = l.head->next;
             return Measure(node, [&] {
                 DeleteDLLL(node);
                 return static_cast<bool>(IsDLLL(l.head, {1, 3}));
             });
         }},
        {"DeleteDLLL of the last node", 1,
         [] {
             OwnedDLLL l({1, 2});
             DLLL *node = l.head->next;
             return Measure(node, [&] {
                 DeleteDLLL(node);
                 return static_cast<bool>(IsDLLL(l.head, {1}));
             });
         }},
        {"DeleteDLLL given the first node", 0,
         [] {
             OwnedDLLL l({1, 2});
             return Measure(nullptr, [&] {
                 DeleteDLLL(l.head);
                 return static_cast<bool>(IsDLLL(l.head, {1, 2}));
             });
         }},
        {"DeleteLastCLLL", 1,
         [] {
             OwnedCLLL l({1});
             return Measure(l.end, [&] {
                 DeleteLastCLLL(&l.end);
                 return l.end == nullptr;
             });
         }},
        {"DeleteLastCLLL of two", 0,
         [] {
             OwnedCLLL l({1, 2});
             return Measure(nullptr, [&] {
                 DeleteLastCLLL(&l.end);
                 return static_cast<bool>(IsCLLL(l.end, {1, 2}));
             });
         }},
        {"DeleteAfterCLLL of the first node", 1,
         [] {
             OwnedCLLL l({1, 2, 3});
             return Measure(l.end->next, [&] {
                 DeleteAfterCLLL(l.end);
                 return static_cast<bool>(IsCLLL(l.end, {2, 3}));
             });
         }},
        {"DeleteAfterCLLL in a two-node list", 1,
         [] {
             OwnedCLLL l({1, 2});
             CLLL *first = l.end->next;
             return Measure(l.end, [&] {
                 DeleteAfterCLLL(first);
                 l.end = first;
                 return static_cast<bool>(IsCLLL(l.end, {1}));
             });
         }},
        {"DeleteEndCLLL of three", 1,
         [] {
             OwnedCLLL l({1, 2, 3});
             return Measure(l.end, [&] {
                 DeleteEndCLLL(&l.end);
                 return static_cast<bool>(IsCLLL(l.end, {1, 2}));
             });
         }},
        {"DeleteEndCLLL of two", 1,
         [] {
             OwnedCLLL l({1, 2});
             return Measure(l.end, [&] {
                 DeleteEndCLLL(&l.end);
                 return static_cast<bool>(IsCLLL(l.end, {1}));
             });
         }},
        {"DeleteEndCLLL of one", 0,
         [] {
             OwnedCLLL l({1});
             return Measure(nullptr, [&] {
                 DeleteEndCLLL(&l.end);
                 return static_cast<bool>(IsCLLL(l.end, {1}));
             });
         }},
        {"DeleteLastCDLLL", 1,
         [] {
             OwnedCDLLL l({1});
             return Measure(l.end, [&] {
                 DeleteLastCDLLL(&l.end);
                 return l.end == nullptr;
             });
         }},
        {"DeleteLastCDLLL of two", 0,
         [] {
             OwnedCDLLL l({1, 2});
             return Measure(nullptr, [&] {
                 DeleteLastCDLLL(&l.end);
                 return static_cast<bool>(IsCDLLL(l.end, {1, 2}));
             });
         }},
        {"DeleteCDLLL in the middle", 1,
         [] {
             OwnedCDLLL l({1, 2, 3});
             CDLLL *node = Nth(l.end->next, 1);
             return Measure(node, [&] {
                 DeleteCDLLL(node);
                 return static_cast<bool>(IsCDLLL(l.end, {1, 3}));
             });
         }},
        {"DeleteCDLLL of the end node", 1,
         [] {
             OwnedCDLLL l({1, 2});
             CDLLL *node = l.end;
             return Measure(node, [&] {
                 l.end = node->prev;
                 DeleteCDLLL(node);
                 return static_cast<bool>(IsCDLLL(l.end, {1}));
             });
         }},
        {"DeleteCDLLL of the only node", 0,
         [] {
             OwnedCDLLL l({1});
             return Measure(nullptr, [&] {
                 DeleteCDLLL(l.end);
                 return static_cast<bool>(IsCDLLL(l.end, {1}));
             });
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const long live_before = LiveBlocks();
        const Removal removal = c.run();
        EXPECT_EQ(removal.released, c.released);
        EXPECT_FALSE(removal.node_live);
        EXPECT_TRUE(removal.shape);
        EXPECT_EQ(LiveBlocks(), live_before); // and the fixture gave back the rest
    }
    EXPECT_FALSE(blocks_overflowed);
}

// Emptying a container by each of its removals, from several sizes, leaves
// no block behind: a list holds one block a node, a stack or a queue one
// array whatever its length.
TEST(ContainerAllocation, EmptyingLeavesNoBlockBehind)
{
    using testing_support::Nth;
    using testing_support::OwnedCDLLL;
    using testing_support::OwnedCLLL;
    using testing_support::OwnedDLLL;
    using testing_support::OwnedList;
    // Each run builds from the values, notes the blocks then live, empties,
    // and tells whether the container reads as empty.
    const struct {
        const char *name;
        bool one_array;
        bool (*run)(const Values &values, long *live_built);
    } cases[] = {
        {"PopList", false,
         [](const Values &values, long *live_built) {
             OwnedList l(values);
             *live_built = LiveBlocks();
             while (l.head != nullptr)
                 PopList(&l.head);
             return true;
         }},
        {"DeleteList after the head, then PopList", false,
         [](const Values &values, long *live_built) {
             OwnedList l(values);
             *live_built = LiveBlocks();
             while (l.head->next != nullptr)
                 DeleteList(l.head);
             PopList(&l.head);
             return l.head == nullptr;
         }},
        {"PopDLLL", false,
         [](const Values &values, long *live_built) {
             OwnedDLLL l(values);
             *live_built = LiveBlocks();
             while (l.head != nullptr)
                 PopDLLL(&l.head);
             return true;
         }},
        {"DeleteDLLL of the last node, then PopDLLL", false,
         [](const Values &values, long *live_built) {
             OwnedDLLL l(values);
             *live_built = LiveBlocks();
             for (std::size_t n = values.size(); n > 1; --n)
                 DeleteDLLL(Nth(l.head, n - 1));
             PopDLLL(&l.head);
             return l.head == nullptr;
         }},
        {"DeleteAfterCLLL, then DeleteLastCLLL", false,
         [](const Values &values, long *live_built) {
             OwnedCLLL l(values);
             *live_built = LiveBlocks();
             for (std::size_t n = values.size(); n > 1; --n)
                 DeleteAfterCLLL(l.end);
             DeleteLastCLLL(&l.end);
             return l.end == nullptr;
         }},
        {"DeleteEndCLLL, then DeleteLastCLLL", false,
         [](const Values &values, long *live_built) {
             OwnedCLLL l(values);
             *live_built = LiveBlocks();
             for (std::size_t n = values.size(); n > 1; --n)
                 DeleteEndCLLL(&l.end);
             DeleteLastCLLL(&l.end);
             return l.end == nullptr;
         }},
        {"DeleteCDLLL, then DeleteLastCDLLL", false,
         [](const Values &values, long *live_built) {
             OwnedCDLLL l(values);
             *live_built = LiveBlocks();
             for (std::size_t n = values.size(); n > 1; --n)
                 DeleteCDLLL(l.end->next);
             DeleteLastCDLLL(&l.end);
             return l.end == nullptr;
         }},
        {"EmptyStack", true,
         [](const Values &values, long *live_built) {
             stack sk{};
             InitStack(&sk);
             for (int v : values)
                 PushStack(&sk, Cell(v));
             *live_built = LiveBlocks();
             EmptyStack(&sk);
             return sk.items == 0 && sk.values == nullptr;
         }},
        {"RemoveQueue", true,
         [](const Values &values, long *live_built) {
             queue q{};
             InitQueue(&q);
             for (int v : values)
                 InsertQueue(&q, Cell(v));
             *live_built = LiveBlocks();
             for (int v : values)
                 if (RemoveQueue(&q).int_ != v)
                     return false;
             return q.items == 0 && q.values == nullptr;
         }},
    };
    for (const auto &c : cases) {
        for (const Values &values : {Values{1}, Values{1, 2}, Values{1, 2, 3, 4, 5}}) {
            SCOPED_TRACE(testing::Message() << c.name << " of " << values.size());
            const long live_before = LiveBlocks();
            long live_built = 0;
            EXPECT_TRUE(c.run(values, &live_built));
            EXPECT_EQ(live_built - live_before, c.one_array ? 1 : static_cast<long>(values.size()));
            EXPECT_EQ(LiveBlocks(), live_before);
        }
    }
    EXPECT_FALSE(blocks_overflowed);
}

} // namespace
