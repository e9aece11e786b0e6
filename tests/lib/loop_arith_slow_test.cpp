// Divide, Module, GetDenominator and GetCounter against the plain
// loops on a few walks of 10^8 to 2^31 steps, up to about five seconds each
// in an optimised build.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "Lib.h"
#include "loop_arith_oracle.h"
#include "same_bits.h"

namespace {

using testing_support::SameBits;

struct WalkCase {
    double number;
    double div;
};

TEST(LoopArithSlow, DivideAndModuleNearTenToTheNine)
{
    const WalkCase cases[] = {
        {1e8, 0.1},
        {7.3e8 + 0.3, 0.7},
    };
    for (const WalkCase &c : cases) {
        const oracle::Walk walk = oracle::SubtractionWalk(c.number, c.div);
        EXPECT_TRUE(SameBits(Divide(c.number, c.div), walk.count_high)) << c.number << " / " << c.div;
        EXPECT_TRUE(SameBits(Module(c.number, c.div), walk.temp_number)) << c.number << " % " << c.div;
    }
}

void ExpectFractionsOfTheWalk(double number)
{
    oracle::Fraction expected{};
    ASSERT_TRUE(oracle::AdditionWalk(number, INT_MAX, &expected)) << number;
    EXPECT_EQ(GetDenominator(number), expected.denominator) << std::hexfloat << number;
    EXPECT_EQ(GetCounter(number), expected.counter) << std::hexfloat << number;
}

// Tiny numbers take about 1 / |number| copies.
TEST(LoopArithSlow, FractionsOfTinyNumbers)
{
    for (const double number : {1e-8, -3e-9, 7e-9})
        ExpectFractionsOfTheWalk(number);
}

// Near 1 / INT_MAX the sum reaches 1 at the last denominator allowed or just
// after it, one unit in the last place of the number apart. Just below the
// smallest number that the library walks at all, the plain walk ends at
// INT_MAX without a whole sum, as the library's early stop says.
TEST(LoopArithSlow, FractionsAtTheDenominatorLimit)
{
    const double last = 0x1.0000002000001p-31;
    for (const double number : {last, std::nextafter(last, 0.0), std::nextafter(0x1p-31 * (1.0 - 0x1p-20), 0.0)})
        ExpectFractionsOfTheWalk(number);
    EXPECT_EQ(GetDenominator(last), INT_MAX);
}

} // namespace
