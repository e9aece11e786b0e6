// Divide, Module and Multiply against the plain loops on a few walks of
// about 10^9 steps, three to five seconds each in an optimised build.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "Lib.h"
#include "loop_arith_oracle.h"

namespace {

// Doubles are equal when their bit patterns are.
testing::AssertionResult SameBits(double actual, double expected)
{
    if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << actual << " is not " << expected;
}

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

TEST(LoopArithSlow, MultiplyNearTenToTheNineAdditions)
{
    const float pairs[][2] = {
        {1.0f, 1e6f},
        {-3.7f, 999999.9f},
    };
    for (const auto &p : pairs) {
        double expected = 0;
        oracle::Multiply(&p[0], &p[1], &expected);
        double actual = -1;
        Multiply(&p[0], &p[1], &actual);
        EXPECT_TRUE(SameBits(actual, expected)) << p[0] << " * " << p[1];
    }
}

} // namespace
