// Stack: the primitives and their array ownership, the derived operations on
// small tables (stacks written bottom first), whole cells surviving the
// derived operations, and a seeded model test against std::vector.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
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

// A stack owned by the test, released whatever the test's outcome.
struct OwnedStack {
    stack sk{};
    explicit OwnedStack(const std::vector<int> &bottom_first = {})
    {
        InitStack(&sk);
        for (int value : bottom_first)
            PushStack(&sk, Cell(value));
    }
    ~OwnedStack() { EmptyStack(&sk); }
    OwnedStack(const OwnedStack &) = delete;
    OwnedStack &operator=(const OwnedStack &) = delete;
};

TEST(Stack, PopsInReverseOrderAndReleasesTheArrayWhenEmptied)
{
    OwnedStack s({1, 2, 3});
    EXPECT_EQ(Contents(s.sk), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(IsEmptyStack(&s.sk), 0);
    EXPECT_EQ(PopStack(&s.sk).int_, 3);
    EXPECT_EQ(s.sk.items, 2u);
    EXPECT_EQ(PopStack(&s.sk).int_, 2);
    EXPECT_EQ(PopStack(&s.sk).int_, 1);
    EXPECT_EQ(IsEmptyStack(&s.sk), 1);
    EXPECT_EQ(s.sk.items, 0u);
    EXPECT_EQ(s.sk.values, nullptr);
    PushStack(&s.sk, Cell(4));
    ASSERT_EQ(s.sk.items, 1u);
    ASSERT_NE(s.sk.values, nullptr);
    EXPECT_EQ(s.sk.values[0].int_, 4);
}

// values of an empty stack is garbage as far as the stack is concerned: a
// push that resized it instead of allocating would hand the heap a pointer it
// never gave out, which the allocator (and ASan) reject.
TEST(Stack, PushOntoAnEmptyStackAllocatesWithoutReadingValues)
{
    Data_Type not_heap[1];
    stack sk;
    sk.values = not_heap;
    InitStack(&sk);
    EXPECT_EQ(sk.values, not_heap); // InitStack leaves values alone
    PushStack(&sk, Cell(5));
    ASSERT_EQ(sk.items, 1u);
    EXPECT_NE(sk.values, not_heap);
    EXPECT_EQ(PopStack(&sk).int_, 5);
}

TEST(Stack, PushAndPopCarryTheWholeCell)
{
    OwnedStack s;
    Data_Type real;
    real.double_ = -1.0e-300;
    Data_Type ptr;
    ptr.pointer = &s;
    PushStack(&s.sk, real);
    PushStack(&s.sk, ptr);
    const Data_Type got_ptr = PopStack(&s.sk);
    const Data_Type got_real = PopStack(&s.sk);
    EXPECT_TRUE(SameCell(got_ptr, ptr));
    EXPECT_TRUE(SameCell(got_real, real));
}

TEST(Stack, PopOnAnEmptyStackGivesAZeroCellAndStaysEmpty)
{
    stack sk;
    InitStack(&sk);
    const Data_Type got = PopStack(&sk);
    EXPECT_TRUE(IsZeroCell(got));
    EXPECT_EQ(IsEmptyStack(&sk), 1);
    EmptyStack(&sk); // nothing to do on an empty stack
    EXPECT_EQ(sk.items, 0u);
}

// UnionStack is CopyStack under another name: every case runs through both.
// Popping and pushing the same stack would interleave the items; a stack
// given as both arguments is doubled instead.
TEST(Stack, CopyStackAndUnionStackAppendCopiesOfTheFirstOntoTheSecond)
{
    struct Case {
        std::vector<int> source, destination, destination_after;
    };
    const Case cases[] = {
        {{1, 2, 3}, {9}, {9, 1, 2, 3}},
        {{1, 2, 3}, {}, {1, 2, 3}},
        {{}, {4}, {4}},
        {{}, {}, {}},
        {{5}, {6, 7}, {6, 7, 5}},
        {{1, 2}, {7}, {7, 1, 2}},
    };
    const struct {
        const char *name;
        void (*run)(stack *, stack *);
    } operations[] = {{"CopyStack", CopyStack}, {"UnionStack", UnionStack}};
    for (const auto &operation : operations) {
        SCOPED_TRACE(operation.name);
        for (const Case &c : cases) {
            OwnedStack source(c.source), destination(c.destination);
            operation.run(&source.sk, &destination.sk);
            EXPECT_EQ(Contents(source.sk), c.source);
            EXPECT_EQ(Contents(destination.sk), c.destination_after);
        }
        for (const std::vector<int> &items : {std::vector<int>{1, 2, 3}, std::vector<int>{4, 5}}) {
            OwnedStack both(items);
            operation.run(&both.sk, &both.sk);
            std::vector<int> doubled = items;
            doubled.insert(doubled.end(), items.begin(), items.end());
            EXPECT_EQ(Contents(both.sk), doubled);
        }
    }
}

TEST(Stack, OppositeStack)
{
    struct Case {
        std::vector<int> before, after;
    };
    const Case cases[] = {
        {{1, 2, 3}, {3, 2, 1}},
        {{1, 2}, {2, 1}},
        {{7}, {7}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        OwnedStack s(c.before);
        OppositeStack(&s.sk);
        EXPECT_EQ(Contents(s.sk), c.after);
    }
}

TEST(Stack, ItemsAndSumLeaveTheStackAsItWas)
{
    struct Case {
        std::vector<int> items;
        unsigned int count;
        int sum;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{1, 2, 3}, 3, 6},
        {{-5, 2}, 2, -3},
        {{INT_MAX, 1}, 2, INT_MIN}, // wraps modulo 2^32, no overflow
        {{INT_MIN, -1}, 2, INT_MAX},
    };
    for (const Case &c : cases) {
        OwnedStack s(c.items);
        EXPECT_EQ(ItemsStack(&s.sk), c.count);
        EXPECT_EQ(SumStack(&s.sk), c.sum);
        EXPECT_EQ(Contents(s.sk), c.items);
    }
}

TEST(Stack, FindNumberInStack)
{
    struct Case {
        std::vector<int> items;
        int wanted;
        unsigned short found;
    };
    const Case cases[] = {
        {{5}, 5, 1}, {{1, 2}, 1, 1}, {{1, 2}, 2, 1}, {{1, 2}, 7, 0}, {{}, 0, 0}, {{3, 3, 3}, 3, 1},
    };
    for (const Case &c : cases) {
        OwnedStack s(c.items);
        EXPECT_EQ(FindNumberInStack(&s.sk, Cell(c.wanted)), c.found) << c.wanted;
        EXPECT_EQ(Contents(s.sk), c.items);
    }
}

// Unequal heights are unequal even when every compared pair matches, which
// only a shorter stack whose items are the taller one's top shows.
TEST(Stack, IsEqualsStackComparesHeightsAndIntMembersAndKeepsBothStacks)
{
    struct Case {
        std::vector<int> sk1, sk2;
        unsigned short equal;
    };
    const Case cases[] = {
        {{}, {}, 1},
        {{1, 2, 3}, {1, 2, 3}, 1},
        {{1, 2, 3}, {1, 2, 4}, 0},
        {{1, 2, 3}, {0, 2, 3}, 0},
        {{2, 3}, {1, 2, 3}, 0},
        {{1, 2, 3}, {2, 3}, 0},
        {{}, {1}, 0},
        {{1}, {}, 0},
    };
    for (const Case &c : cases) {
        OwnedStack sk1(c.sk1), sk2(c.sk2);
        EXPECT_EQ(IsEqualsStack(&sk1.sk, &sk2.sk), c.equal);
        EXPECT_EQ(Contents(sk1.sk), c.sk1);
        EXPECT_EQ(Contents(sk2.sk), c.sk2);
        // The other way round: whichever stack lies first in memory, two
        // stacks are never one.
        EXPECT_EQ(IsEqualsStack(&sk2.sk, &sk1.sk), c.equal);
        EXPECT_EQ(Contents(sk1.sk), c.sk1);
        EXPECT_EQ(Contents(sk2.sk), c.sk2);
    }
    OwnedStack same({1, 2});
    EXPECT_EQ(IsEqualsStack(&same.sk, &same.sk), 1);
    EXPECT_EQ(Contents(same.sk), (std::vector<int>{1, 2}));
}

// Cells whose int_ members agree while their other bytes differ: the derived
// operations look at int_ only, and put every cell back byte for byte.
TEST(Stack, DerivedOperationsKeepWholeCells)
{
    // int_ is the cell's first four bytes whatever the byte order; high
    // fills the other four.
    auto cell = [](int value, std::uint32_t high) {
        unsigned char bytes[sizeof(Data_Type)];
        std::memcpy(bytes, &value, sizeof value);
        std::memcpy(bytes + sizeof value, &high, sizeof high);
        Data_Type c;
        std::memcpy(&c, bytes, sizeof c);
        return c;
    };
    const std::vector<Data_Type> a = {cell(1, 0xAAAA0001u), cell(2, 0xAAAA0002u), cell(3, 0xAAAA0003u)};
    const std::vector<Data_Type> b = {cell(1, 0x55550001u), cell(2, 0x55550002u), cell(3, 0x55550003u)};
    OwnedStack sa, sb;
    for (const Data_Type &c : a)
        PushStack(&sa.sk, c);
    for (const Data_Type &c : b)
        PushStack(&sb.sk, c);
    auto holds = [](const stack &sk, const std::vector<Data_Type> &cells) {
        return sk.items == cells.size() &&
               std::memcmp(sk.values, cells.data(), cells.size() * sizeof(Data_Type)) == 0;
    };

    EXPECT_EQ(IsEqualsStack(&sa.sk, &sb.sk), 1);
    EXPECT_TRUE(holds(sa.sk, a));
    EXPECT_TRUE(holds(sb.sk, b));
    EXPECT_EQ(ItemsStack(&sa.sk), 3u);
    EXPECT_EQ(SumStack(&sa.sk), 6);
    EXPECT_EQ(FindNumberInStack(&sa.sk, cell(2, 0)), 1);
    EXPECT_TRUE(holds(sa.sk, a));

    OwnedStack copy;
    CopyStack(&sa.sk, &copy.sk);
    EXPECT_TRUE(holds(sa.sk, a));
    EXPECT_TRUE(holds(copy.sk, a));

    OppositeStack(&sa.sk);
    EXPECT_TRUE(holds(sa.sk, {a[2], a[1], a[0]}));
}

// Random pushes, pops and derived operations against std::vector, checking
// after every step the items, their order and the array's presence.
TEST(Stack, MatchesAVectorModel)
{
    std::mt19937 rng(20240605);
    OwnedStack s, other;
    std::vector<int> model, other_model;
    for (int step = 0; step < 3000; ++step) {
        const int op = static_cast<int>(rng() % 100);
        if (op < 45 && model.size() < 60) {
            const int value = static_cast<int>(rng() % 2001) - 1000;
            PushStack(&s.sk, Cell(value));
            model.push_back(value);
        } else if (op < 85) {
            if (IsEmptyStack(&s.sk) == 0) {
                ASSERT_FALSE(model.empty());
                EXPECT_EQ(PopStack(&s.sk).int_, model.back());
                model.pop_back();
            } else {
                ASSERT_TRUE(model.empty());
            }
        } else if (op < 88) {
            OppositeStack(&s.sk);
            std::reverse(model.begin(), model.end());
        } else if (op < 90) {
            // Half the time onto an emptied stack, so that the equality
            // checks below also meet equal stacks.
            if (rng() % 2 == 0 || other_model.size() > 100) {
                EmptyStack(&other.sk);
                other_model.clear();
            }
            UnionStack(&s.sk, &other.sk);
            other_model.insert(other_model.end(), model.begin(), model.end());
        } else if (op < 93) {
            EXPECT_EQ(ItemsStack(&s.sk), model.size());
            int sum = 0;
            for (int v : model)
                sum += v;
            EXPECT_EQ(SumStack(&s.sk), sum);
        } else if (op < 97) {
            // Half the probes are items held, the others mostly are not.
            const int wanted = !model.empty() && rng() % 2 == 0
                                   ? model[rng() % model.size()]
                                   : static_cast<int>(rng() % 2001) - 1000;
            const bool held = std::find(model.begin(), model.end(), wanted) != model.end();
            EXPECT_EQ(FindNumberInStack(&s.sk, Cell(wanted)), held ? 1 : 0);
        } else {
            EXPECT_EQ(IsEqualsStack(&s.sk, &other.sk), model == other_model ? 1 : 0);
        }
        ASSERT_EQ(Contents(s.sk), model) << "step " << step;
        ASSERT_EQ(Contents(other.sk), other_model) << "step " << step;
        ASSERT_EQ(IsEmptyStack(&s.sk), model.empty() ? 1 : 0);
        if (model.empty()) {
            ASSERT_EQ(s.sk.values, nullptr);
        }
    }
}

} // namespace
