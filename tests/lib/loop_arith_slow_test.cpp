// Divide, Module, GetDenominator and GetCounter on a few walks of 10^8 to
// 2^31 steps, where the library takes runs of equal steps across every binade
// that the walk crosses. The answers are those of the plain loops of
// loop_arith_oracle.h, walked step by step once (about thirteen seconds in an
// optimised build) and pinned here, every bit of them: the repeated
// subtraction drifts from the true quotient (1e8 / 0.1 counts 1,000,000,012
// steps), so only the walk itself could say what they are.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "Lib.h"
#include "same_bits.h"

namespace {

using testing_support::SameBits;

TEST(LoopArithSlow, DivideAndModuleNearTenToTheNine)
{
    struct Case {
        double number, div, count, rest;
    };
    const Case cases[] = {
        {1e8, 0.1, 1000000012.0, 0x1.bf23456969698p-5},
        {7.3e8 + 0.3, 0.7, 1042857133.0, 0x1.fddb71aee9fdcp-2},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(SameBits(Divide(c.number, c.div), c.count)) << c.number << " / " << c.div;
        EXPECT_TRUE(SameBits(Module(c.number, c.div), c.rest)) << c.number << " % " << c.div;
        // What is left is less than one more step, as in every walk.
        EXPECT_LT(Module(c.number, c.div), c.div);
    }
}

struct FractionCase {
    double number;
    int denominator;
    short counter;
};

void ExpectFractions(const FractionCase &c)
{
    EXPECT_EQ(GetDenominator(c.number), c.denominator) << std::hexfloat << c.number;
    EXPECT_EQ(GetCounter(c.number), c.counter) << std::hexfloat << c.number;
}

// Tiny numbers take about 1 / |number| copies; the sum first passes the
// wholeness test at 1 or -1, after a few copies more or fewer than that as
// the additions round.
TEST(LoopArithSlow, FractionsOfTinyNumbers)
{
    const FractionCase cases[] = {
        {1e-8, 100000000, 1},
        {-3e-9, 333333332, -1},
        {7e-9, 142857143, 1},
    };
    for (const FractionCase &c : cases)
        ExpectFractions(c);
}

// Near 1 / INT_MAX the sum reaches 1 at the last denominator allowed or just
// after it, one unit in the last place of the number apart: the walk of the
// one below ends at INT_MAX without a whole sum, and gives {0, 0}. So does
// the walk of the number just below the smallest one that the library walks
// at all.
TEST(LoopArithSlow, FractionsAtTheDenominatorLimit)
{
    const double last = 0x1.0000002000001p-31;
    const FractionCase cases[] = {
        {last, INT_MAX, 1},
        {std::nextafter(last, 0.0), 0, 0},
        {std::nextafter(0x1p-31 * (1.0 - 0x1p-20), 0.0), 0, 0},
    };
    for (const FractionCase &c : cases)
        ExpectFractions(c);
}

} // namespace
