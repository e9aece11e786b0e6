// Divide, Module and Multiply against the plain loops, on seeded random
// inputs. Quotients and second factors are mostly small, so the loops stay
// cheap, with a bounded number of cases up to about 10^7; the cases near
// 10^9 are in loop_arith_slow_test.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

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

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1), from 53 bits.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }
    std::uint64_t Below(std::uint64_t n) { return engine_() % n; }
    bool Coin() { return (engine_() & 1) != 0; }
    // A double with random significand bits in [2^e, 2^(e+1)).
    double InBinade(int e) { return std::ldexp(1.0 + Unit(), e); }
    // From 0 to max, spread evenly over the orders of magnitude.
    double LogUniform(double max) { return std::exp(Unit() * std::log(max + 1.0)) - 1.0; }
    // A quotient: mostly below 300, one in a hundred below 10^4.
    double Quotient() { return Below(100) == 0 ? LogUniform(1e4) : LogUniform(300.0); }

private:
    std::mt19937_64 engine_;
};

testing::AssertionResult WalksMatch(double number, double div)
{
    const oracle::Walk walk = oracle::SubtractionWalk(number, div);
    const testing::AssertionResult count = SameBits(Divide(number, div), walk.count_high);
    const testing::AssertionResult rest = SameBits(Module(number, div), walk.temp_number);
    if (count && rest)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << "number " << number << ", div " << div << ": Divide "
                                       << count.message() << "; Module " << rest.message();
}

TEST(LoopArithOracle, DivideAndModuleOnRandomQuotientsAtEveryScale)
{
    Random random(1);
    for (int i = 0; i < 600000; ++i) {
        const double div = random.InBinade(static_cast<int>(random.Below(120)) - 60);
        const double number = (random.Quotient() + random.Unit()) * div;
        ASSERT_TRUE(WalksMatch(number, div));
    }
}

// Decimal fractions such as 0.3 and 0.1, 7.3 and 0.7 are inexact in binary,
// so the walk rounds at every binade it crosses.
TEST(LoopArithOracle, DivideAndModuleOnDecimalsNotExactInBinary)
{
    EXPECT_TRUE(WalksMatch(0.3, 0.1));
    EXPECT_TRUE(WalksMatch(7.3, 0.7));
    EXPECT_TRUE(WalksMatch(1.0, 0.1));
    Random random(2);
    const double tens[] = {1.0, 10.0, 100.0, 1000.0, 1e6};
    for (int i = 0; i < 300000; ++i) {
        const double scale = tens[random.Below(5)];
        const double div = static_cast<double>(1 + random.Below(99)) / scale;
        const double steps = random.Quotient();
        const double number = std::floor((steps + random.Unit()) * div * scale) / scale;
        ASSERT_TRUE(WalksMatch(number, div));
    }
}

// div = (K + 1/2) grid steps of the binade [2^e, 2^(e+1)): every subtraction
// there is a tie, settled by rounding to even. The walk starts up to three
// binades higher and ends well below.
TEST(LoopArithOracle, DivideAndModuleWithDivAtHalfAGridStep)
{
    Random random(3);
    for (int i = 0; i < 300000; ++i) {
        const int e = static_cast<int>(random.Below(200)) - 100;
        const double number = random.InBinade(e + static_cast<int>(random.Below(4)));
        const double units = std::floor(number / (std::ldexp(1.0 + random.Quotient(), e - 52)));
        const double k = std::fmin(std::fmax(units, 1.0), 0x1p52 - 1);
        const double div = std::ldexp(2.0 * k + 1.0, e - 53);
        ASSERT_TRUE(WalksMatch(number, div));
    }
}

// Near and below the smallest normal double the grid step is 2^-1074
// throughout and every subtraction is exact.
TEST(LoopArithOracle, DivideAndModuleOnTinyAndSubnormalValues)
{
    EXPECT_TRUE(WalksMatch(0x1p-1073, 0x1p-1074));
    EXPECT_TRUE(WalksMatch(0x1p-1022, 0x1p-1030 * 3));
    EXPECT_TRUE(WalksMatch(0x1p-1021 + 0x1p-1074 * 7, 0x1p-1034 * 5));
    Random random(4);
    for (int i = 0; i < 200000; ++i) {
        const double div = std::ldexp(1.0 + random.Unit(), -1074 + static_cast<int>(random.Below(80)));
        const double number = (random.Quotient() + random.Unit()) * div;
        ASSERT_TRUE(WalksMatch(number, div));
    }
}

// number an exact multiple of div: the last step lands on 0 exactly and the
// test temp >= div decides at equality.
TEST(LoopArithOracle, DivideAndModuleOnExactMultiples)
{
    Random random(5);
    for (int i = 0; i < 200000; ++i) {
        const double div = std::ldexp(static_cast<double>(1 + random.Below(1 << 20)),
                                      static_cast<int>(random.Below(80)) - 60);
        const double number = std::floor(random.Quotient()) * div;
        ASSERT_TRUE(WalksMatch(number, div));
        ASSERT_TRUE(WalksMatch(number, std::nextafter(div, 0.0)));
        ASSERT_TRUE(WalksMatch(std::nextafter(number, 0.0), div));
    }
}

// A bounded number of long walks, across twenty-odd binades.
TEST(LoopArithOracle, DivideAndModuleOnQuotientsUpToTenMillion)
{
    EXPECT_TRUE(WalksMatch(1e6, 0.1));
    EXPECT_TRUE(WalksMatch(7.3e6, 0.7));
    Random random(6);
    for (int i = 0; i < 24; ++i) {
        const double div = random.InBinade(static_cast<int>(random.Below(60)) - 30);
        const double number = (1e6 + random.Unit() * 9e6) * div;
        ASSERT_TRUE(WalksMatch(number, div));
    }
}

testing::AssertionResult ProductsMatch(float number1, float number2)
{
    double expected = 0;
    oracle::Multiply(&number1, &number2, &expected);
    double actual = -1;
    Multiply(&number1, &number2, &actual);
    const testing::AssertionResult same = SameBits(actual, expected);
    if (same)
        return same;
    return testing::AssertionFailure() << std::hexfloat << number1 << " * " << number2 << ": " << same.message();
}

// A factor whose scaled value is count thousandths plus a random part of one,
// with a random sign.
float Factor(Random &random, double count)
{
    const double value = (count + random.Unit()) / 1000.0;
    return static_cast<float>(random.Coin() ? -value : value);
}

TEST(LoopArithOracle, MultiplyOnRandomFactorsOfBothSigns)
{
    Random random(7);
    for (int i = 0; i < 400000; ++i) {
        // First factors from 10^-4 to 10^7: sums that stay exact below 2^24
        // and sums that cross up to twenty binades with odd starts, whose
        // additions tie once the grid step is 2.
        const float number1 = Factor(random, random.LogUniform(1e10));
        const float number2 = Factor(random, random.Quotient());
        ASSERT_TRUE(ProductsMatch(number1, number2));
    }
}

TEST(LoopArithOracle, MultiplyOnTinySubnormalAndZeroFactors)
{
    const float subnormal = 0x1p-140f;
    EXPECT_TRUE(ProductsMatch(subnormal, 5.0f));
    EXPECT_TRUE(ProductsMatch(-0.0f, 5.0f));
    EXPECT_TRUE(ProductsMatch(5.0f, -0.0f));
    EXPECT_TRUE(ProductsMatch(0.0009999f, 0.001f));
    EXPECT_TRUE(ProductsMatch(0.001f, 0.001f));
    Random random(8);
    for (int i = 0; i < 20000; ++i) {
        const float tiny = std::ldexp(static_cast<float>(1.0 + random.Unit()), -149 + static_cast<int>(random.Below(140)));
        const float other = Factor(random, random.Quotient());
        ASSERT_TRUE(ProductsMatch(tiny, other));
        ASSERT_TRUE(ProductsMatch(other, -tiny));
    }
}

// Long runs of additions: a bounded number up to about 10^7, and some past
// 2^24 additions, where a small first factor's sum stops growing.
TEST(LoopArithOracle, MultiplyOnSecondFactorsUpToTenMillion)
{
    EXPECT_TRUE(ProductsMatch(1.0f, 10000.0f));
    EXPECT_TRUE(ProductsMatch(0.001f, 20000.0f));
    EXPECT_TRUE(ProductsMatch(-0.007f, 30000.0f));
    Random random(9);
    for (int i = 0; i < 12; ++i) {
        const float number1 = Factor(random, random.LogUniform(1e8));
        const float number2 = Factor(random, 1e6 + random.Unit() * 9e6);
        ASSERT_TRUE(ProductsMatch(number1, number2));
    }
}

} // namespace
