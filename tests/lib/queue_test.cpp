// Queue: insertion order from cell 0, first in first out removal, the array's
// ownership, and a seeded model test against std::deque.
#include <deque>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "container_contents.h"

namespace {

using testing_support::Cell;
using testing_support::Contents;
using testing_support::IsZeroCell;
using testing_support::SameCell;

// Owns one queue for the length of a test. Copying is deleted because a copy would hold the same
// values pointer, and both destructors would then drain the same array.
struct OwnedQueue {
    queue q{};
    OwnedQueue() { InitQueue(&q); }
    ~OwnedQueue()
    {
        // Draining by removal is enough to free the array, since removing the last item releases
        // it. A queue that is already empty skips the loop, so its values pointer is not touched.
        while (q.items != 0)
            RemoveQueue(&q);
    }
    OwnedQueue(const OwnedQueue &) = delete;
    OwnedQueue &operator=(const OwnedQueue &) = delete;
};

// The first insertion must allocate, not resize whatever values holds.
TEST(Queue, FirstInsertionAllocatesAOneCellArray)
{
    Data_Type not_heap[1];
    OwnedQueue oq;
    oq.q.values = not_heap;
    // The constructor has already initialised the queue, so the stray pointer is planted after
    // that and the queue initialised again. The insertion then starts from zero items with values
    // possibly still at not_heap.
    InitQueue(&oq.q);
    InsertQueue(&oq.q, Cell(8));
    ASSERT_EQ(oq.q.items, 1u);
    EXPECT_NE(oq.q.values, not_heap);
    EXPECT_EQ(oq.q.values[0].int_, 8);
}

TEST(Queue, RemovesInInsertionOrderAndReleasesTheArrayWhenEmptied)
{
    OwnedQueue oq;
    for (int v : {1, 2, 3})
        InsertQueue(&oq.q, Cell(v));
    EXPECT_EQ(oq.q.items, 3u);
    EXPECT_EQ(Contents(oq.q), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(RemoveQueue(&oq.q).int_, 1);
    EXPECT_EQ(Contents(oq.q), (std::vector<int>{2, 3})); // the rest from cell 0
    InsertQueue(&oq.q, Cell(4));
    EXPECT_EQ(Contents(oq.q), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(RemoveQueue(&oq.q).int_, 2);
    EXPECT_EQ(RemoveQueue(&oq.q).int_, 3);
    EXPECT_EQ(RemoveQueue(&oq.q).int_, 4);
    EXPECT_EQ(oq.q.items, 0u);
    EXPECT_EQ(oq.q.values, nullptr);
}

TEST(Queue, RemovalFromAnEmptyQueueGivesAZeroCellAndStaysEmpty)
{
    OwnedQueue oq;
    const Data_Type got = RemoveQueue(&oq.q);
    EXPECT_TRUE(IsZeroCell(got));
    EXPECT_EQ(oq.q.items, 0u);
    InsertQueue(&oq.q, Cell(1)); // still usable
    EXPECT_EQ(RemoveQueue(&oq.q).int_, 1);
    EXPECT_EQ(oq.q.values, nullptr);
}

TEST(Queue, CellsTravelWhole)
{
    OwnedQueue oq;
    Data_Type real;
    real.double_ = 3.25e200;
    InsertQueue(&oq.q, real);
    // A second item keeps the removal below from being the one that empties the queue.
    InsertQueue(&oq.q, Cell(0));
    const Data_Type got = RemoveQueue(&oq.q);
    EXPECT_TRUE(SameCell(got, real));
}

TEST(Queue, MatchesADequeModel)
{
    std::mt19937 rng(77);
    OwnedQueue oq;
    std::deque<int> model;
    for (int step = 0; step < 4000; ++step) {
        // At 80 items an insertion draw falls through to a removal, and a removal draw on an empty
        // model changes nothing. The checks below run in either case.
        if (rng() % 100 < 55 && model.size() < 80) {
            const int value = static_cast<int>(rng());
            InsertQueue(&oq.q, Cell(value));
            model.push_back(value);
        } else if (!model.empty()) {
            EXPECT_EQ(RemoveQueue(&oq.q).int_, model.front());
            model.pop_front();
        }
        ASSERT_EQ(Contents(oq.q), std::vector<int>(model.begin(), model.end())) << "step " << step;
        if (model.empty()) {
            ASSERT_EQ(oq.q.values, nullptr);
        }
    }
}

} // namespace
