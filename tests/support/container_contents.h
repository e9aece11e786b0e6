// Reading the containers of Lib in tests without disturbing them: cells made
// from an int, a stack's or a queue's cells read straight from its record,
// and each kind of list owned by a test, walked with every link checked.
// Values are the int_ members of the cells, written from cell 0 or from the
// first node.
#ifndef TESTS_SUPPORT_CONTAINER_CONTENTS_H
#define TESTS_SUPPORT_CONTAINER_CONTENTS_H

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"

namespace testing_support {

using Values = std::vector<int>;

// Zero but for int_, so that a cell can be compared whole.
inline Data_Type Cell(int value)
{
    Data_Type cell;
    std::memset(&cell, 0, sizeof cell);
    cell.int_ = value;
    return cell;
}

// The same eight bytes: a cell travels whole, whichever member was written.
inline bool SameCell(const Data_Type &a, const Data_Type &b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool IsZeroCell(const Data_Type &cell)
{
    Data_Type zero;
    std::memset(&zero, 0, sizeof zero);
    return SameCell(cell, zero);
}

// The int_ members of a stack's or a queue's cells from cell 0. Each cell
// must be a Cell() of its int_: one that is not is followed by -999999, so a
// damaged cell never matches.
template <typename Record>
Values Contents(const Record &r)
{
    Values values;
    for (unsigned int i = 0; i < r.items; ++i) {
        values.push_back(r.values[i].int_);
        if (!SameCell(r.values[i], Cell(r.values[i].int_)))
            values.push_back(-999999);
    }
    return values;
}

// The node n steps after `first` along next.
template <typename Node>
Node *Nth(Node *first, std::size_t n)
{
    while (n-- > 0)
        first = first->next;
    return first;
}

// ---- LLL ----

// A head pointer owned by the test; every node is released at the end.
struct OwnedList {
    LLL *head = nullptr;
    OwnedList() = default;
    // Built by pushing the values in reverse, so head first reads as given.
    explicit OwnedList(const Values &from_head)
    {
        for (auto it = from_head.rbegin(); it != from_head.rend(); ++it) {
            PushList(&head);
            head->value.int_ = *it;
        }
    }
    ~OwnedList()
    {
        while (head != nullptr)
            PopList(&head);
    }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
};

// The values from the head; the walk is bounded so a cycle fails the test
// instead of hanging it.
inline Values ListValues(const LLL *head, std::size_t bound = 10000)
{
    Values values;
    for (const LLL *node = head; node != nullptr && values.size() <= bound; node = node->next)
        values.push_back(node->value.int_);
    return values;
}

// ---- DLLL ----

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
inline testing::AssertionResult IsDLLL(const DLLL *head, const Values &expected)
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

// ---- CLLL ----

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
inline testing::AssertionResult IsCLLL(const CLLL *end, const Values &expected)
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

// ---- CDLLL ----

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
inline testing::AssertionResult IsCDLLL(const CDLLL *end, const Values &expected)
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

} // namespace testing_support

#endif
