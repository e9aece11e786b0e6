// Doubly linked, circular and circular doubly linked lists: the edge cases of
// each operation, the calls outside the preconditions leaving the list intact,
// and a seeded model test per list against std::list. Lists are written from
// the first node; the values are the int_ members of info.
#include "Lib.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace {

using Values = std::vector<int>;

template <typename Node>
Node *Nth(Node *first, std::size_t n)
{
    while (n-- > 0)
        first = first->next;
    return first;
}

// ---- DLLL helpers ----

struct OwnedDLLL {
    DLLL *head = nullptr;
    OwnedDLLL() = default;
    explicit OwnedDLLL(const Values &from_first)
    {
        for (auto it = from_first.rbegin(); it != from_first.rend(); ++it) {
            PushDLLL(&head);
            head->info.int_ = *it;
        }
    }
    ~OwnedDLLL()
    {
        while (head != nullptr)
            PopDLLL(&head);
    }
    OwnedDLLL(const OwnedDLLL &) = delete;
    OwnedDLLL &operator=(const OwnedDLLL &) = delete;
};

// The values from the first node, with both ends null and every next/prev
// pair consistent. Walks at most expected.size() + 1 nodes.
testing::AssertionResult IsDLLL(const DLLL *head, const Values &expected)
{
    Values seen;
    const DLLL *before = nullptr;
    for (const DLLL *node = head; node != nullptr && seen.size() <= expected.size(); node = node->next) {
        if (node->prev != before)
            return testing::AssertionFailure() << "prev of node " << seen.size() << " is wrong";
        seen.push_back(node->info.int_);
        before = node;
    }
    if (seen != expected)
        return testing::AssertionFailure() << "values differ (" << seen.size() << " nodes seen)";
    return testing::AssertionSuccess();
}

// ---- CLLL helpers ----

struct OwnedCLLL {
    CLLL *end = nullptr;
    OwnedCLLL() = default;
    explicit OwnedCLLL(const Values &from_first)
    {
        for (int value : from_first) {
            if (end == nullptr)
                InsertLastCLLL(&end);
            else
                InsertEndCLLL(&end);
            end->info.int_ = value;
        }
    }
    ~OwnedCLLL()
    {
        while (end != nullptr && end->next != end)
            DeleteAfterCLLL(end); // the first node
        DeleteLastCLLL(&end);
    }
    OwnedCLLL(const OwnedCLLL &) = delete;
    OwnedCLLL &operator=(const OwnedCLLL &) = delete;
};

// The values from the first node (the end node's next), with the circle
// closed: following next from the first node meets the end node after
// expected.size() - 1 steps and the first node again right after it.
testing::AssertionResult IsCLLL(const CLLL *end, const Values &expected)
{
    if (end == nullptr)
        return expected.empty() ? testing::AssertionSuccess()
                                : testing::AssertionFailure() << "the list is empty";
    if (expected.empty())
        return testing::AssertionFailure() << "the list is not empty";
    const CLLL *first = end->next;
    const CLLL *node = first;
    Values seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        seen.push_back(node->info.int_);
        if (i + 1 < expected.size() && node == end)
            return testing::AssertionFailure() << "the end node comes too early, at " << i;
        if (i + 1 < expected.size())
            node = node->next;
    }
    if (node != end)
        return testing::AssertionFailure() << "the end node is not where the values end";
    if (seen != expected)
        return testing::AssertionFailure() << "values differ";
    return testing::AssertionSuccess();
}

// ---- CDLLL helpers ----

struct OwnedCDLLL {
    CDLLL *end = nullptr;
    OwnedCDLLL() = default;
    explicit OwnedCDLLL(const Values &from_first)
    {
        for (int value : from_first) {
            if (end == nullptr)
                InsertLastCDLLL(&end);
            else
                InsertEndCDLLL(&end);
            end->info.int_ = value;
        }
    }
    ~OwnedCDLLL()
    {
        while (end != nullptr && end->next != end)
            DeleteCDLLL(end->next); // the first node
        DeleteLastCDLLL(&end);
    }
    OwnedCDLLL(const OwnedCDLLL &) = delete;
    OwnedCDLLL &operator=(const OwnedCDLLL &) = delete;
};

// IsCLLL's checks, and prev running the same circle backwards: every node's
// next has it as prev.
testing::AssertionResult IsCDLLL(const CDLLL *end, const Values &expected)
{
    if (end == nullptr)
        return expected.empty() ? testing::AssertionSuccess()
                                : testing::AssertionFailure() << "the list is empty";
    if (expected.empty())
        return testing::AssertionFailure() << "the list is not empty";
    const CDLLL *node = end->next;
    Values seen;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (node->next->prev != node)
            return testing::AssertionFailure() << "next of node " << i << " does not point back";
        seen.push_back(node->info.int_);
        if (i + 1 < expected.size() && node == end)
            return testing::AssertionFailure() << "the end node comes too early, at " << i;
        if (i + 1 < expected.size())
            node = node->next;
    }
    if (node != end)
        return testing::AssertionFailure() << "the end node is not where the values end";
    if (seen != expected)
        return testing::AssertionFailure() << "values differ";
    return testing::AssertionSuccess();
}

// ---- DLLL ----

TEST(DLLL, PushAndPopAtTheHead)
{
    OwnedDLLL l;
    PushDLLL(&l.head);
    ASSERT_NE(l.head, nullptr);
    EXPECT_EQ(l.head->next, nullptr);
    EXPECT_EQ(l.head->prev, nullptr);
    l.head->info.int_ = 1;
    DLLL *former = l.head;
    PushDLLL(&l.head);
    l.head->info.int_ = 2;
    EXPECT_EQ(l.head->next, former);
    EXPECT_EQ(former->prev, l.head);
    EXPECT_TRUE(IsDLLL(l.head, {2, 1}));
    PopDLLL(&l.head);
    EXPECT_EQ(l.head, former);
    EXPECT_TRUE(IsDLLL(l.head, {1}));
    PopDLLL(&l.head);
    EXPECT_EQ(l.head, nullptr);
}

TEST(DLLL, InsertAndDeleteNextToANode)
{
    OwnedDLLL l({1, 2});
    DLLL *last = l.head->next;
    InsertAfterDLLL(last);
    ASSERT_NE(last->next, nullptr);
    EXPECT_EQ(last->next->prev, last);
    last->next->info.int_ = 3;
    EXPECT_TRUE(IsDLLL(l.head, {1, 2, 3}));
    InsertBeforeDLLL(last);
    last->prev->info.int_ = 9;
    InsertAfterDLLL(l.head);
    l.head->next->info.int_ = 8;
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 9, 2, 3}));

    DeleteDLLL(Nth(l.head, 4)); // the last node: its predecessor becomes last
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 9, 2}));
    DeleteDLLL(Nth(l.head, 2));
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 2}));
}

TEST(DLLL, CallsOutsideThePreconditionsChangeNothing)
{
    DLLL *empty = nullptr;
    PopDLLL(&empty);
    EXPECT_EQ(empty, nullptr);
    PopDLLL(nullptr);
    PushDLLL(nullptr);
    InsertAfterDLLL(nullptr);
    InsertBeforeDLLL(nullptr);
    DeleteDLLL(nullptr);

    OwnedDLLL l({1, 2});
    DLLL *first = l.head;
    InsertBeforeDLLL(first); // would need a new head pointer
    DeleteDLLL(first);       // would leave the head pointer dangling
    EXPECT_EQ(l.head, first);
    EXPECT_TRUE(IsDLLL(l.head, {1, 2}));
}

// ---- CLLL ----

TEST(CLLL, BuildingFromEmptyThroughTheEnd)
{
    OwnedCLLL l;
    InsertLastCLLL(&l.end);
    ASSERT_NE(l.end, nullptr);
    EXPECT_EQ(l.end->next, l.end);
    l.end->info.int_ = 0;
    for (int v : {1, 2, 3}) {
        InsertEndCLLL(&l.end);
        l.end->info.int_ = v;
    }
    EXPECT_EQ(l.end->info.int_, 3);
    EXPECT_TRUE(IsCLLL(l.end, {0, 1, 2, 3}));
}

TEST(CLLL, InsertAfterTheEndNodeAddsANewFirstNode)
{
    OwnedCLLL l({0, 1, 2, 3});
    CLLL *end = l.end;
    InsertAfterCLLL(end);
    EXPECT_EQ(l.end, end);
    end->next->info.int_ = 7;
    EXPECT_TRUE(IsCLLL(l.end, {7, 0, 1, 2, 3}));
    InsertAfterCLLL(Nth(end->next, 2)); // after the node holding 1
    Nth(end->next, 3)->info.int_ = 5;
    EXPECT_TRUE(IsCLLL(l.end, {7, 0, 1, 5, 2, 3}));
}

TEST(CLLL, InsertAfterInAOneNodeListMakesTheNodesPointAtEachOther)
{
    OwnedCLLL l({4});
    InsertAfterCLLL(l.end);
    EXPECT_EQ(l.end->next->next, l.end);
    l.end->next->info.int_ = 5;
    EXPECT_TRUE(IsCLLL(l.end, {5, 4}));
}

TEST(CLLL, DeletingTheEndNode)
{
    OwnedCLLL l({0, 1, 2, 3});
    DeleteEndCLLL(&l.end);
    EXPECT_EQ(l.end->info.int_, 2);
    EXPECT_EQ(l.end->next->info.int_, 0);
    EXPECT_TRUE(IsCLLL(l.end, {0, 1, 2}));

    OwnedCLLL two({5, 6});
    DeleteEndCLLL(&two.end);
    EXPECT_EQ(two.end->next, two.end);
    EXPECT_TRUE(IsCLLL(two.end, {5}));
    DeleteLastCLLL(&two.end);
    EXPECT_EQ(two.end, nullptr);
}

TEST(CLLL, DeleteAfterANode)
{
    OwnedCLLL l({0, 1, 2, 3});
    DeleteAfterCLLL(l.end); // the first node
    EXPECT_TRUE(IsCLLL(l.end, {1, 2, 3}));
    DeleteAfterCLLL(l.end->next); // the middle node
    EXPECT_TRUE(IsCLLL(l.end, {1, 3}));
    CLLL *before_end = l.end->next;
    DeleteAfterCLLL(before_end); // the end node: the caller moves the end
    l.end = before_end;
    EXPECT_TRUE(IsCLLL(l.end, {1}));
}

TEST(CLLL, CallsOutsideThePreconditionsChangeNothing)
{
    CLLL *empty = nullptr;
    InsertEndCLLL(&empty);
    DeleteEndCLLL(&empty);
    DeleteLastCLLL(&empty);
    EXPECT_EQ(empty, nullptr);
    InsertLastCLLL(nullptr);
    InsertAfterCLLL(nullptr);
    InsertEndCLLL(nullptr);
    DeleteLastCLLL(nullptr);
    DeleteAfterCLLL(nullptr);
    DeleteEndCLLL(nullptr);

    OwnedCLLL one({1});
    CLLL *only = one.end;
    DeleteAfterCLLL(only);
    DeleteEndCLLL(&one.end);
    InsertLastCLLL(&one.end); // would drop the list held
    EXPECT_EQ(one.end, only);
    EXPECT_TRUE(IsCLLL(one.end, {1}));

    OwnedCLLL two({1, 2});
    CLLL *end = two.end;
    DeleteLastCLLL(&two.end); // would lose the other node
    InsertLastCLLL(&two.end);
    EXPECT_EQ(two.end, end);
    EXPECT_TRUE(IsCLLL(two.end, {1, 2}));
}

// ---- CDLLL ----

TEST(CDLLL, OneAndTwoNodeCircles)
{
    OwnedCDLLL l;
    InsertLastCDLLL(&l.end);
    ASSERT_NE(l.end, nullptr);
    EXPECT_EQ(l.end->next, l.end);
    EXPECT_EQ(l.end->prev, l.end);
    l.end->info.int_ = 1;
    CDLLL *first = l.end;
    InsertEndCDLLL(&l.end);
    l.end->info.int_ = 2;
    EXPECT_NE(l.end, first);
    EXPECT_EQ(l.end->next, first);
    EXPECT_EQ(l.end->prev, first);
    EXPECT_EQ(first->next, l.end);
    EXPECT_EQ(first->prev, l.end);
    EXPECT_TRUE(IsCDLLL(l.end, {1, 2}));
}

TEST(CDLLL, InsertNextToANode)
{
    OwnedCDLLL l({0, 1, 2});
    CDLLL *end = l.end;
    InsertBeforeCDLLL(end->next); // before the first node: a new first node
    EXPECT_EQ(l.end, end);
    end->next->info.int_ = 9;
    EXPECT_TRUE(IsCDLLL(l.end, {9, 0, 1, 2}));
    InsertAfterCDLLL(end); // after the end node: a new first node too
    end->next->info.int_ = 8;
    EXPECT_TRUE(IsCDLLL(l.end, {8, 9, 0, 1, 2}));
    CDLLL *one = Nth(end->next, 3);
    InsertBeforeCDLLL(one);
    one->prev->info.int_ = 5;
    InsertAfterCDLLL(one);
    one->next->info.int_ = 6;
    EXPECT_TRUE(IsCDLLL(l.end, {8, 9, 0, 5, 1, 6, 2}));
}

TEST(CDLLL, DeleteANode)
{
    OwnedCDLLL l({0, 1, 2, 3});
    CDLLL *zero = l.end->next;
    CDLLL *two = Nth(zero, 2);
    DeleteCDLLL(Nth(zero, 1)); // between two others
    EXPECT_EQ(zero->next, two);
    EXPECT_EQ(two->prev, zero);
    EXPECT_TRUE(IsCDLLL(l.end, {0, 2, 3}));
    DeleteCDLLL(zero); // the first node
    EXPECT_TRUE(IsCDLLL(l.end, {2, 3}));
    CDLLL *end = l.end;
    l.end = end->prev; // the caller moves the end before releasing it
    DeleteCDLLL(end);
    EXPECT_TRUE(IsCDLLL(l.end, {2}));
    DeleteLastCDLLL(&l.end);
    EXPECT_EQ(l.end, nullptr);
}

TEST(CDLLL, CallsOutsideThePreconditionsChangeNothing)
{
    CDLLL *empty = nullptr;
    InsertEndCDLLL(&empty);
    DeleteLastCDLLL(&empty);
    EXPECT_EQ(empty, nullptr);
    InsertLastCDLLL(nullptr);
    InsertAfterCDLLL(nullptr);
    InsertBeforeCDLLL(nullptr);
    InsertEndCDLLL(nullptr);
    DeleteCDLLL(nullptr);
    DeleteLastCDLLL(nullptr);

    OwnedCDLLL one({1});
    CDLLL *only = one.end;
    DeleteCDLLL(only); // would leave the caller's pointer dangling
    InsertLastCDLLL(&one.end);
    EXPECT_EQ(one.end, only);
    EXPECT_TRUE(IsCDLLL(one.end, {1}));

    OwnedCDLLL two({1, 2});
    CDLLL *end = two.end;
    DeleteLastCDLLL(&two.end);
    InsertLastCDLLL(&two.end);
    EXPECT_EQ(two.end, end);
    EXPECT_TRUE(IsCDLLL(two.end, {1, 2}));
}

// ---- Seeded model tests ----

int NextValue(std::mt19937 &rng)
{
    return static_cast<int>(rng() % 10000);
}

TEST(DLLL, MatchesAStdListModel)
{
    std::mt19937 rng(11);
    OwnedDLLL l;
    std::list<int> model;
    for (int step = 0; step < 4000; ++step) {
        const int value = NextValue(rng);
        const std::size_t n = model.size();
        const std::size_t k = n == 0 ? 0 : rng() % n;
        switch (n == 0 ? 0 : rng() % 5) {
        case 0:
            PushDLLL(&l.head);
            l.head->info.int_ = value;
            model.push_front(value);
            break;
        case 1:
            if (n < 100) {
                DLLL *node = Nth(l.head, k);
                InsertAfterDLLL(node);
                node->next->info.int_ = value;
                model.insert(std::next(model.begin(), static_cast<long>(k) + 1), value);
            }
            break;
        case 2:
            if (k > 0 && n < 100) {
                DLLL *node = Nth(l.head, k);
                InsertBeforeDLLL(node);
                node->prev->info.int_ = value;
                model.insert(std::next(model.begin(), static_cast<long>(k)), value);
            }
            break;
        case 3:
            PopDLLL(&l.head);
            model.pop_front();
            break;
        default:
            if (k > 0) {
                DeleteDLLL(Nth(l.head, k));
                model.erase(std::next(model.begin(), static_cast<long>(k)));
            }
            break;
        }
        ASSERT_TRUE(IsDLLL(l.head, Values(model.begin(), model.end()))) << "step " << step;
    }
}

TEST(CLLL, MatchesAStdListModel)
{
    std::mt19937 rng(12);
    OwnedCLLL l;
    std::list<int> model; // from the first node; the end node is the back
    for (int step = 0; step < 4000; ++step) {
        const int value = NextValue(rng);
        const std::size_t n = model.size();
        const std::size_t k = n == 0 ? 0 : rng() % n; // position from the first node
        if (n == 0) {
            InsertLastCLLL(&l.end);
            l.end->info.int_ = value;
            model.push_back(value);
        } else if (n == 1 && rng() % 4 == 0) {
            DeleteLastCLLL(&l.end);
            model.clear();
        } else {
            CLLL *node = Nth(l.end->next, k);
            switch (rng() % 4) {
            case 0:
                if (n < 100) {
                    InsertAfterCLLL(node);
                    node->next->info.int_ = value;
                    // After the end node the new node is the first node.
                    model.insert(k + 1 == n ? model.begin() : std::next(model.begin(), static_cast<long>(k) + 1),
                                 value);
                }
                break;
            case 1:
                if (n < 100) {
                    InsertEndCLLL(&l.end);
                    l.end->info.int_ = value;
                    model.push_back(value);
                }
                break;
            case 2:
                if (n >= 2) {
                    DeleteAfterCLLL(node);
                    if (k + 1 == n) {
                        model.pop_front(); // after the end node comes the first
                    } else {
                        if (k + 2 == n)
                            l.end = node; // the end node went: node is the end now
                        model.erase(std::next(model.begin(), static_cast<long>(k) + 1));
                    }
                }
                break;
            default:
                if (n >= 2) {
                    DeleteEndCLLL(&l.end);
                    model.pop_back();
                }
                break;
            }
        }
        ASSERT_TRUE(IsCLLL(l.end, Values(model.begin(), model.end()))) << "step " << step;
    }
}

TEST(CDLLL, MatchesAStdListModel)
{
    std::mt19937 rng(13);
    OwnedCDLLL l;
    std::list<int> model; // from the first node; the end node is the back
    for (int step = 0; step < 4000; ++step) {
        const int value = NextValue(rng);
        const std::size_t n = model.size();
        const std::size_t k = n == 0 ? 0 : rng() % n;
        if (n == 0) {
            InsertLastCDLLL(&l.end);
            l.end->info.int_ = value;
            model.push_back(value);
        } else if (n == 1 && rng() % 4 == 0) {
            DeleteLastCDLLL(&l.end);
            model.clear();
        } else {
            CDLLL *node = Nth(l.end->next, k);
            switch (rng() % 4) {
            case 0:
                if (n < 100) {
                    InsertAfterCDLLL(node);
                    node->next->info.int_ = value;
                    model.insert(k + 1 == n ? model.begin() : std::next(model.begin(), static_cast<long>(k) + 1),
                                 value);
                }
                break;
            case 1:
                if (n < 100) {
                    InsertBeforeCDLLL(node);
                    node->prev->info.int_ = value;
                    // Before the first node is after the end node: a new first node.
                    model.insert(std::next(model.begin(), static_cast<long>(k)), value);
                }
                break;
            case 2:
                if (n < 100) {
                    InsertEndCDLLL(&l.end);
                    l.end->info.int_ = value;
                    model.push_back(value);
                }
                break;
            default:
                if (n >= 2) {
                    if (node == l.end)
                        l.end = node->prev;
                    DeleteCDLLL(node);
                    model.erase(std::next(model.begin(), static_cast<long>(k)));
                }
                break;
            }
        }
        ASSERT_TRUE(IsCDLLL(l.end, Values(model.begin(), model.end()))) << "step " << step;
    }
}

} // namespace
