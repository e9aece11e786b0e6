// Singly linked list: the edge cases of each operation, the calls outside the
// preconditions leaving the list intact, and a seeded model test against
// std::list. Lists are written from the head.
#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "container_contents.h"

namespace {

using testing_support::OwnedList;

// PushList puts the new node at the head and the test fills in its value afterwards through
// l.head, so pushing 1, 2, 3 reads back as 3, 2, 1.
TEST(List, PushBuildsFromTheHeadAndPopEmptiesIt)
{
    OwnedList l;
    PushList(&l.head);
    ASSERT_NE(l.head, nullptr);
    EXPECT_EQ(l.head->next, nullptr);
    l.head->value.int_ = 1;
    PushList(&l.head);
    l.head->value.int_ = 2;
    PushList(&l.head);
    l.head->value.int_ = 3;
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{3, 2, 1}));
    PopList(&l.head);
    PopList(&l.head);
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{1}));
    // Removing the only node has to write null back through the pointer passed in, because the
    // next push starts from that head.
    PopList(&l.head);
    EXPECT_EQ(l.head, nullptr);
    PushList(&l.head); // a new list starts
    ASSERT_NE(l.head, nullptr);
    EXPECT_EQ(l.head->next, nullptr);
}

TEST(List, GetLoactionListStopsAtTheLastNode)
{
    // Locations count from 0 at the head, so 2 is the last node here; 3, 100 and 65535, the
    // largest unsigned short, must all give that same node.
    OwnedList l({3, 2, 1});
    const struct {
        unsigned short location;
        int value;
    } cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 1}, {100, 1}, {65535, 1}};
    for (const auto &c : cases) {
        const LLL *node = GetLoactionList(&l.head, c.location);
        ASSERT_NE(node, nullptr) << c.location;
        EXPECT_EQ(node->value.int_, c.value) << c.location;
    }
    EXPECT_EQ(GetLoactionList(&l.head, 2)->next, nullptr);
}

TEST(List, InsertAfterAndDeleteAtTheEnds)
{
    OwnedList l({3, 2, 1});
    InsertAfterList(GetLoactionList(&l.head, 2)); // after the last node
    // Had the insertion failed, location 3 would stop at the node holding 1, and writing 0 there
    // would show up in the list comparison below.
    LLL *last = GetLoactionList(&l.head, 3);
    EXPECT_EQ(last->next, nullptr);
    last->value.int_ = 0;
    InsertAfterList(l.head); // in the middle
    l.head->next->value.int_ = 9;
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{3, 9, 2, 1, 0}));

    DeleteList(GetLoactionList(&l.head, 3)); // the last but one: the last goes
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{3, 9, 2, 1}));
    EXPECT_EQ(GetLoactionList(&l.head, 3)->next, nullptr);
    // DeleteList removes the node after the one it is given, so passing the head releases 9 and
    // keeps 3.
    DeleteList(l.head);
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{3, 2, 1}));
}

TEST(List, CallsOutsideThePreconditionsChangeNothing)
{
    LLL *empty = nullptr;
    PopList(&empty);
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(GetLoactionList(&empty, 0), nullptr);
    PopList(nullptr);
    PushList(nullptr);
    InsertAfterList(nullptr);
    DeleteList(nullptr);
    EXPECT_EQ(GetLoactionList(nullptr, 3), nullptr);

    OwnedList l({1, 2});
    LLL *last = l.head->next;
    DeleteList(last); // the last node has no successor to release
    EXPECT_EQ(testing_support::ListValues(l.head), (std::vector<int>{1, 2}));
    // Equal values alone would not show that the same last node is still linked, so its address is
    // compared too.
    EXPECT_EQ(l.head->next, last);
    EXPECT_EQ(last->next, nullptr);
}

// Random insertions and removals at random positions against std::list; the
// list must match in values and length, ending in a null next, after every
// step.
TEST(List, MatchesAStdListModel)
{
    std::mt19937 rng(5);
    OwnedList l;
    std::list<int> model;
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 4;
        const int value = static_cast<int>(rng() % 1000);
        // The position may run up to two past the last index: with 3 values it is 0 to 4, and 2, 3
        // and 4 all clamp to 2.
        const auto at = static_cast<unsigned short>(model.empty() ? 0 : rng() % (model.size() + 2));
        const std::size_t clamped = model.empty() ? 0 : std::min<std::size_t>(at, model.size() - 1);
        if (op == 0 || model.empty()) {
            PushList(&l.head);
            l.head->value.int_ = value;
            model.push_front(value);
        } else if (op == 1 && model.size() < 100) {
            LLL *node = GetLoactionList(&l.head, at);
            InsertAfterList(node);
            node->next->value.int_ = value;
            // std::list inserts before its iterator, hence the extra 1; when clamped is the last
            // index the iterator is end() and the value is appended.
            model.insert(std::next(model.begin(), static_cast<long>(clamped) + 1), value);
        } else if (op == 2) {
            PopList(&l.head);
            model.pop_front();
        } else if (clamped + 1 < model.size()) {
            // Reached by op 3, and by op 1 once the model holds 100 values, which shortens the
            // list instead of growing it. At the last node there is no successor, so neither side
            // changes.
            DeleteList(GetLoactionList(&l.head, at));
            model.erase(std::next(model.begin(), static_cast<long>(clamped) + 1));
        }
        ASSERT_EQ(testing_support::ListValues(l.head, model.size() + 1), std::vector<int>(model.begin(), model.end()))
            << "step " << step;
        if (!model.empty()) {
            // Drawn from the length after the step, so lookups at and past the new end are checked
            // as well.
            const auto probe = static_cast<unsigned short>(rng() % (model.size() + 2));
            const std::size_t expected = std::min<std::size_t>(probe, model.size() - 1);
            ASSERT_EQ(GetLoactionList(&l.head, probe)->value.int_,
                      *std::next(model.begin(), static_cast<long>(expected)));
        }
    }
}

} // namespace
