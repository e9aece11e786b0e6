// Refused allocations in the containers. This executable is linked with
// --wrap=malloc and --wrap=realloc, so Lib's calls reach the wrappers below;
// they pass every call through unless a test has armed one refusal, which the
// very next call consumes. Each test checks that the refusal was consumed (the
// operation did ask the heap) and that the container is exactly as before.
#include "Lib.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

extern "C" {
void *__real_malloc(std::size_t size);
void *__real_realloc(void *ptr, std::size_t size);
}

namespace {

bool refuse_next = false;

bool TakeRefusal()
{
    const bool refuse = refuse_next;
    refuse_next = false;
    return refuse;
}

} // namespace

extern "C" {
void *__wrap_malloc(std::size_t size)
{
    return TakeRefusal() ? nullptr : __real_malloc(size);
}
void *__wrap_realloc(void *ptr, std::size_t size)
{
    return TakeRefusal() ? nullptr : __real_realloc(ptr, size);
}
}

namespace {

// Runs one operation with its heap call refused and reports whether it asked.
template <typename Operation>
bool Refused(Operation operation)
{
    refuse_next = true;
    operation();
    const bool asked = !refuse_next;
    refuse_next = false;
    return asked;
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

TEST(ContainerAllocation, RefusedStackPushAndPopLeaveTheStackAsItWas)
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
    Data_Type popped;
    EXPECT_TRUE(Refused([&] { popped = PopStack(&sk); }));
    EXPECT_TRUE(IsZero(popped));
    EXPECT_TRUE(before.Same(sk));

    EXPECT_EQ(PopStack(&sk).int_, 3); // and it goes on working
    EmptyStack(&sk);
}

TEST(ContainerAllocation, RefusedQueueInsertAndRemoveLeaveTheQueueAsItWas)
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
    Data_Type removed;
    EXPECT_TRUE(Refused([&] { removed = RemoveQueue(&q); }));
    EXPECT_TRUE(IsZero(removed));
    EXPECT_TRUE(before.Same(q));

    for (int v : {1, 2, 3})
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
