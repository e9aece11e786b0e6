// Doubly linked, circular and circular doubly linked lists: the edge cases of
// each operation, the calls outside the preconditions leaving the list intact,
// and a seeded model test per list against std::list. Lists are written from
// the first node; the values are the int_ members of info.
#include <cstddef>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "container_contents.h"

namespace {

using testing_support::IsCDLLL;
using testing_support::IsCLLL;
using testing_support::IsDLLL;
using testing_support::Nth;
using testing_support::OwnedCDLLL;
using testing_support::OwnedCLLL;
using testing_support::OwnedDLLL;
using testing_support::Values;

// ---- DLLL ----

TEST(DLLL, PushAndPopAtTheHead)
{
    // The functions that can change which node is first take the address of the head pointer. A
    // push leaves the value to the caller, so the tests write info.int_ straight after each
    // insertion, before the contents are compared.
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
    // After this call the new node sits between 1 and last, giving 1, 9, 2, 3. The insertion after
    // the head then puts 8 in front of 9. The pointer last stays valid throughout, because
    // insertions do not move existing nodes.
    InsertBeforeDLLL(last);
    last->prev->info.int_ = 9;
    InsertAfterDLLL(l.head);
    l.head->next->info.int_ = 8;
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 9, 2, 3}));

    DeleteDLLL(Nth(l.head, 4)); // the last node: its predecessor becomes last
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 9, 2}));
    // Nth counts from 0, so index 2 of 1, 8, 9, 2 is the node holding 9. This is the case where
    // both neighbours exist and must be joined to each other.
    DeleteDLLL(Nth(l.head, 2));
    EXPECT_TRUE(IsDLLL(l.head, {1, 8, 2}));
}

TEST(DLLL, CallsOutsideThePreconditionsChangeNothing)
{
    DLLL *empty = nullptr;
    // Two kinds of empty input are covered: a valid pointer to a null head, and a null argument
    // where not even the head pointer can be reached.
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
    // A circular list is held by its end node, and the first node is end->next. Starting from a
    // null end pointer takes InsertLastCLLL, which makes one node linked to itself. InsertEndCLLL
    // needs an existing circle to link into.
    InsertLastCLLL(&l.end);
    ASSERT_NE(l.end, nullptr);
    EXPECT_EQ(l.end->next, l.end);
    l.end->info.int_ = 0;
    for (int v : {1, 2, 3}) {
        // Each call moves l.end to the new node, so the value is written through l.end and the
        // earlier nodes keep their order from the first node: 0, 1, 2, 3.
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
    // The new node lands between the end and the old first node. As l.end does not move, reading
    // from end->next now begins at the new node, so the same link change that appends elsewhere
    // prepends here.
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
    // The end pointer has to step back to the predecessor, here from 3 to 2, and that node must
    // then link to the first node, 0, to keep the circle closed.
    DeleteEndCLLL(&l.end);
    EXPECT_EQ(l.end->info.int_, 2);
    EXPECT_EQ(l.end->next->info.int_, 0);
    EXPECT_TRUE(IsCLLL(l.end, {0, 1, 2}));

    OwnedCLLL two({5, 6});
    DeleteEndCLLL(&two.end);
    EXPECT_EQ(two.end->next, two.end);
    EXPECT_TRUE(IsCLLL(two.end, {5}));
    // DeleteEndCLLL stops at one node, since no predecessor is left to become the end.
    // DeleteLastCLLL handles that final node and sets the end pointer to null.
    DeleteLastCLLL(&two.end);
    EXPECT_EQ(two.end, nullptr);
}

TEST(CLLL, DeleteAfterANode)
{
    OwnedCLLL l({0, 1, 2, 3});
    DeleteAfterCLLL(l.end); // the first node
    EXPECT_TRUE(IsCLLL(l.end, {1, 2, 3}));
    // The argument is the node before the one to go: l.end->next holds 1, so the node holding 2 is
    // removed.
    DeleteAfterCLLL(l.end->next); // the middle node
    EXPECT_TRUE(IsCLLL(l.end, {1, 3}));
    // The predecessor is saved first because l.end dangles once the end node is deleted.
    // DeleteAfterCLLL receives a node and not the end pointer, so it cannot update l.end itself.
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
    // In a one-node circle the node after the given one is the node itself, so carrying out the
    // deletion would free the node that one.end still points to.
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
    // With two nodes, next and prev of each node both lead to the other one. The four link checks
    // below catch an insertion that updates one direction and leaves the other pointing at its own
    // node.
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
    // Before the first node and after the end node are the same gap in the circle. Both insertions
    // therefore produce a new first node, and l.end keeps its node in either case.
    InsertBeforeCDLLL(end->next); // before the first node: a new first node
    EXPECT_EQ(l.end, end);
    end->next->info.int_ = 9;
    EXPECT_TRUE(IsCDLLL(l.end, {9, 0, 1, 2}));
    InsertAfterCDLLL(end); // after the end node: a new first node too
    end->next->info.int_ = 8;
    EXPECT_TRUE(IsCDLLL(l.end, {8, 9, 0, 1, 2}));
    // The list is now 8, 9, 0, 1, 2, so index 3 is the node holding 1. Inserting on both sides of
    // it gives 5, 1, 6 in the middle.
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
    // Deleting the first node needs no pointer update by the caller, because the list is held by
    // its end and the first node is found through end->next.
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
    // DeleteLastCDLLL is meant for a list of one node. Here it must refuse, since clearing the end
    // pointer would leave the other node unreachable.
    DeleteLastCDLLL(&two.end);
    InsertLastCDLLL(&two.end);
    EXPECT_EQ(two.end, end);
    EXPECT_TRUE(IsCDLLL(two.end, {1, 2}));
}

// ---- Seeded model tests ----

int NextValue(std::mt19937 &rng)
{
    // The remainder keeps values in 0 to 9999, so the cast to int cannot overflow. The output of
    // mt19937 is fixed by the standard, so a seed gives the same values on every platform, which
    // the library's distributions do not promise.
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
        // k is a valid index from 0 to n - 1. The test for n == 0 avoids a remainder by zero, and
        // the switch below uses the same guard to send an empty list to the push, so the pop case
        // always has a node.
        const std::size_t k = n == 0 ? 0 : rng() % n;
        switch (n == 0 ? 0 : rng() % 5) {
        case 0:
            PushDLLL(&l.head);
            l.head->info.int_ = value;
            model.push_front(value);
            break;
        case 1:
            // The cap makes the two middle insertions idle at 100 nodes, so the removals outweigh
            // the pushes and the list shrinks again. A push has no cap, so the size can still pass
            // 100.
            if (n < 100) {
                DLLL *node = Nth(l.head, k);
                InsertAfterDLLL(node);
                node->next->info.int_ = value;
                // std::list inserts before the given position, so after index k means before k +
                // 1. With n = 3 and k = 2 that position is end(), and the value is appended.
                model.insert(std::next(model.begin(), static_cast<long>(k) + 1), value);
            }
            break;
        case 2:
            // Index 0 is left out because the head cannot get a predecessor through this call. For
            // k > 0 the new node takes index k, and the old one moves to k + 1.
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
            // Deleting the head by node is outside the preconditions, so removal at index 0 is
            // left to the pop case.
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
            // One time in four a single node is removed, which takes the list back through empty.
            // The other times it goes on to the general operations, so these also run on a
            // one-node circle.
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
                        // With n = 4 and k = 2 the deleted node was index 3, the end. l.end must
                        // move to node before the contents are checked, or the check would follow
                        // a freed node.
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
                    // No k > 0 guard is needed here, unlike in the DLLL test: every node of a
                    // circle has a predecessor, and for k = 0 that is the end node.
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
                    // The end must step back before the deletion, as node->prev cannot be read
                    // once node is freed. With n >= 2 the predecessor is a different node, so
                    // l.end stays valid.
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
