// Divide, Module, Multiply, GetDenominator and GetCounter against the plain
// loops (Multiply's below 2^24 units, and exact integer products beyond), on
// seeded random inputs, and the wide arithmetic of the addition
// walk against the compiler's own 128-bit type where there is one. Quotients, second factors and denominators
// are mostly small, so the loops stay cheap, with a bounded number of cases
// up to about 10^7; the cases near 10^9 are in loop_arith_slow_test.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>

#include <gtest/gtest.h>

#include "Lib.h"
#include "loop_arith_oracle.h"
#include "same_bits.h"
#include "wide_arith.h"

namespace {

using testing_support::Hex;
using testing_support::SameBits;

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
    return testing::AssertionFailure() << "number " << Hex(number) << ", div " << Hex(div) << ": Divide "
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

constexpr std::uint64_t float_exact_limit = std::uint64_t{1} << 24;

// Below 2^24 units the library gives what the repeated float additions gave,
// bit for bit; from there on the chunk sum of the exact product. For factors
// whose scaled magnitudes and product fit their fields.
testing::AssertionResult ProductsMatch(float number1, float number2)
{
    const oracle::Scaled scaled = oracle::Scale(&number1, &number2);
    std::uint64_t product = 0;
    if (!scaled.fits || !oracle::ExactProduct(scaled.number1, scaled.number2, &product))
        return testing::AssertionFailure() << Hex(number1) << " * " << Hex(number2) << ": past the fields";
    double expected = 0;
    if (product < float_exact_limit)
        oracle::Multiply(&number1, &number2, &expected);
    else
        oracle::ExactMultiply(&number1, &number2, &expected);
    double actual = -1;
    Multiply(&number1, &number2, &actual);
    const testing::AssertionResult same = SameBits(actual, expected);
    if (same)
        return same;
    return testing::AssertionFailure() << Hex(number1) << " * " << Hex(number2) << " (" << product
                                       << " units): " << same.message();
}

// A factor whose scaled value is count thousandths plus a random part of one,
// with a random sign.
float Factor(Random &random, double count)
{
    const double value = (count + random.Unit()) / 1000.0;
    return static_cast<float>(random.Coin() ? -value : value);
}

// The one step the library changed, over the whole range where it must
// change nothing: for every pair of scaled magnitudes whose product is at
// most 2^24 units, number2 - 1 float additions of number1 gave the exact
// product. One walk per first magnitude covers every second magnitude. The
// sum is kept as a float: truncating a whole float to an integer and back,
// as the loop does between additions, gives the same float.
TEST(LoopArithOracle, RepeatedFloatAdditionIsExactForEveryProductUpToTwoToThe24Units)
{
    const std::uint32_t limit = static_cast<std::uint32_t>(float_exact_limit);
    std::uint64_t pairs = 0;
    std::uint64_t wrong = 0;
    for (std::uint32_t number1 = 1; number1 <= limit; ++number1) {
        const float temp_number = static_cast<float>(number1);
        float sum = temp_number;
        for (std::uint32_t product = 2 * number1; product <= limit; product += number1) {
            sum = sum + temp_number;
            wrong += sum == static_cast<float>(product) ? 0 : 1;
            ++pairs;
        }
    }
    EXPECT_EQ(wrong, 0u) << "of " << pairs << " pairs";
    EXPECT_GT(pairs, 250000000u);
    // Just past it the additions lose units.
    EXPECT_NE(oracle::RepeatedSum(4097, 4097), 4097u * 4097u);
    EXPECT_NE(oracle::RepeatedSum(172961, 97), 16777217u);
}

// Products below 2^24 units, densely: every second magnitude up to 4096 with
// random first ones, and random pairs of both signs, beside the repeated
// additions bit for bit. The second magnitude, which sets the number of
// additions, is the smaller one.
TEST(LoopArithOracle, MultiplyBelowTwoToThe24UnitsAsTheRepeatedAdditions)
{
    Random random(11);
    for (std::uint64_t number2 = 1; number2 <= 4096; ++number2) {
        for (int i = 0; i < 4; ++i) {
            const double count1 = random.Unit() * static_cast<double>(float_exact_limit / number2 - 1);
            ASSERT_TRUE(ProductsMatch(Factor(random, count1), Factor(random, static_cast<double>(number2))));
        }
    }
    for (int i = 0; i < 120000; ++i) {
        const double count2 = random.LogUniform(4096.0);
        const double count1 = random.LogUniform(static_cast<double>(float_exact_limit) / (count2 + 1.0) - 1.0);
        ASSERT_TRUE(ProductsMatch(Factor(random, count1), Factor(random, count2)));
    }
}

TEST(LoopArithOracle, MultiplyOnRandomFactorsOfBothSigns)
{
    Random random(7);
    for (int i = 0; i < 400000; ++i) {
        // First factors from 10^-4 to 10^7: products below 2^24 units, which
        // the float additions formed exactly, and products up to about 10^14
        // units.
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
    // The floats on either side of a scaled value of 1: no float scales to
    // 1 exactly. Then the largest first factor and the largest product that
    // fit 2^64 units: 0x1.fffff8p63 units each.
    for (const float edge : {0x1.0624dap-10f, 0x1.0624dcp-10f}) {
        EXPECT_TRUE(ProductsMatch(edge, 5.0f));
        EXPECT_TRUE(ProductsMatch(-5.0f, edge));
    }
    EXPECT_TRUE(ProductsMatch(0x1.0624dap54f, 0.001f));
    EXPECT_TRUE(ProductsMatch(0x1.0624dap52f, -0.002f));
    Random random(8);
    for (int i = 0; i < 20000; ++i) {
        const float tiny = std::ldexp(static_cast<float>(1.0 + random.Unit()), -149 + static_cast<int>(random.Below(140)));
        const float other = Factor(random, random.Quotient());
        ASSERT_TRUE(ProductsMatch(tiny, other));
        ASSERT_TRUE(ProductsMatch(other, -tiny));
    }
}

// Against exact integer arithmetic over the whole of both fields: scaled
// magnitudes from 1 to 2^64 and 2^32 units, spread over their binades, of
// both signs. A product below 2^64 units is the chunk sum of the exact
// product, within 10^-13 of product x 10^-6; one of 2^64 or more, or a
// factor past its field, writes NaN; a factor without units writes 0.
TEST(LoopArithOracle, MultiplyAgainstExactIntegerProducts)
{
    Random random(12);
    const float fixed[][2] = {{1.0f, 1e6f}, {-3.7f, 999999.9f}, {1.0f, 4294967.0f}, {0x1.0624dap54f, 1.0f}};
    int finite = 0;
    int not_a_number = 0;
    for (int i = 0; i < 150000; ++i) {
        float number1 = 0;
        float number2 = 0;
        if (i < static_cast<int>(std::size(fixed))) {
            number1 = fixed[i][0];
            number2 = fixed[i][1];
        } else {
            number1 = Factor(random, random.InBinade(static_cast<int>(random.Below(65))) - 1.0);
            number2 = Factor(random, random.InBinade(static_cast<int>(random.Below(33))) - 1.0);
        }
        const oracle::Scaled scaled = oracle::Scale(&number1, &number2);
        const float magnitude1 = std::fabs(scaled.number1_float);
        const float magnitude2 = std::fabs(scaled.number2_float);
        double actual = -1;
        Multiply(&number1, &number2, &actual);
        if (magnitude1 < 1.0f || magnitude2 < 1.0f) {
            ASSERT_TRUE(SameBits(actual, 0.0)) << Hex(number1) << " * " << Hex(number2);
            continue;
        }
        std::uint64_t product = 0;
        if (!scaled.fits || !oracle::ExactProduct(scaled.number1, scaled.number2, &product)) {
            ASSERT_TRUE(std::isnan(actual)) << Hex(number1) << " * " << Hex(number2);
            ++not_a_number;
            continue;
        }
        double expected = 0;
        oracle::ExactMultiply(&number1, &number2, &expected);
        ASSERT_TRUE(SameBits(actual, expected)) << Hex(number1) << " * " << Hex(number2);
        const double sign = (scaled.number1_float < 0) != (scaled.number2_float < 0) ? -1.0 : 1.0;
        const double exact = sign * static_cast<double>(product) * 1e-6;
        ASSERT_NEAR(actual, exact, 1e-13 * std::fabs(exact)) << Hex(number1) << " * " << Hex(number2);
        ++finite;
    }
    // Both outcomes are met often.
    EXPECT_GT(finite, 50000);
    EXPECT_GT(not_a_number, 20000);
}

// GetDenominator and GetCounter against the addition walk, for a number
// whose walk ends within budget additions; ended tells whether it did.
testing::AssertionResult FractionsMatch(double number, long long budget, bool *ended)
{
    oracle::Fraction expected{};
    *ended = oracle::AdditionWalk(number, budget, &expected);
    if (!*ended)
        return testing::AssertionSuccess();
    const int denominator = GetDenominator(number);
    const short counter = GetCounter(number);
    if (denominator == expected.denominator && counter == expected.counter)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << Hex(number) << ": " << counter << "/"
                                       << denominator << " is not " << expected.counter << "/"
                                       << expected.denominator;
}

// For inputs whose walk always ends within the budget.
testing::AssertionResult FractionsMatch(double number, long long budget = 1LL << 22)
{
    bool ended = false;
    const testing::AssertionResult same = FractionsMatch(number, budget, &ended);
    if (same && !ended)
        return testing::AssertionFailure() << Hex(number) << ": the walk did not end";
    return same;
}

double RandomSign(Random &random, double value)
{
    return random.Coin() ? -value : value;
}

// p / q with small q, inexact in binary unless q is a power of two, from
// below 1 to past the 16-bit range, of both signs. Most walks end near q
// copies; sums that land just below a whole number walk on further.
TEST(LoopArithOracle, FractionsOfRandomSmallRationals)
{
    Random random(10);
    for (int i = 0; i < 100000; ++i) {
        const double q = static_cast<double>(1 + static_cast<int>(random.LogUniform(1000.0)));
        const double p = std::floor(random.LogUniform(40000.0 * q));
        ASSERT_TRUE(FractionsMatch(RandomSign(random, p / q)));
    }
}

// n copies of the number sum to about w plus half a float step of w, the
// edge of the wholeness test, give or take a few units of the double grid
// of w. A number that is a whole count of those units sums exactly up to w,
// and lands on the edge or next to it; others land there by rounding. A sum
// beyond the edge walks on; such walks that do not end soon are left out.
TEST(LoopArithOracle, FractionsWhoseSumsLandAtTheEdgeOfTheTest)
{
    Random random(11);
    int compared = 0;
    int whole_at_n = 0;
    constexpr int case_count = 25000;
    for (int i = 0; i < case_count; ++i) {
        const int e = static_cast<int>(random.Below(15));
        const double w = std::floor(std::ldexp(1.0 + random.Unit(), e));
        const int n = 1 + static_cast<int>(random.Below(random.Coin() ? 8 : 3000));
        const double grid = std::ldexp(1.0, e - 52);
        const double edge_units = (w + std::ldexp(1.0, e - 24)) / grid;
        const double offset = static_cast<double>(random.Below(7)) - 3.0;
        const double number = random.Coin() ? (std::floor(edge_units / n) + offset) * grid
                                            : (edge_units + offset * 300.0) * grid / n;
        bool ended = false;
        ASSERT_TRUE(FractionsMatch(RandomSign(random, number), 1 << 16, &ended));
        compared += ended ? 1 : 0;
        whole_at_n += GetDenominator(number) == n ? 1 : 0;
    }
    // Both sides of the edge are taken.
    EXPECT_GT(compared, case_count * 6 / 10);
    EXPECT_GT(whole_at_n, case_count / 4);
    EXPECT_LT(whole_at_n, case_count * 3 / 4);
}

// Sums that are exact: a number of target / n units of the grid of w's
// binade sums to exactly target units after n copies, w plus half a float
// step, one unit less or one more. The first two pass (ties go to w), the
// last fails, whatever the walk did before. At a number of K + 1/2 units of
// that grid every addition in w's binade is a tie, and its sum after a few
// copies lands within a few units of the edge.
TEST(LoopArithOracle, FractionsWhoseSumsAreExactlyAtTheEdge)
{
    Random random(15);
    int exact = 0;
    for (int i = 0; i < 12000; ++i) {
        const int e = static_cast<int>(random.Below(15));
        const double w = std::floor(std::ldexp(1.0 + random.Unit(), e));
        const double grid = std::ldexp(1.0, e - 52);
        const std::uint64_t edge = static_cast<std::uint64_t>(w / grid) + (std::uint64_t{1} << 28);
        const int delta = static_cast<int>(random.Below(3)) - 1;
        const std::uint64_t target = delta < 0 ? edge - 1 : edge + static_cast<std::uint64_t>(delta);
        std::uint64_t n = 3 + 2 * random.Below(1000);
        while (n < 3000 && target % n != 0)
            n += 2;
        if (n < 3000) {
            const double number = RandomSign(random, static_cast<double>(target / n) * grid);
            bool ended = false;
            ASSERT_TRUE(FractionsMatch(number, 1 << 16, &ended));
            const int denominator = GetDenominator(number);
            if (delta > 0)
                ASSERT_NE(denominator, static_cast<int>(n)) << std::hexfloat << number;
            else
                ASSERT_TRUE(denominator >= 1 && denominator <= static_cast<int>(n)) << std::hexfloat << number;
            ++exact;
        }
        const double copies = static_cast<double>(2 + random.Below(63));
        const double k = std::floor(static_cast<double>(edge) / copies - 0.5) + static_cast<double>(random.Below(9)) - 4.0;
        ASSERT_TRUE(FractionsMatch(RandomSign(random, (k + 0.5) * grid)));
    }
    EXPECT_GT(exact, 3000);
}

// Decimals k / 10^d are inexact in binary for every d, so the sums round in
// every binade they cross.
TEST(LoopArithOracle, FractionsOfDecimalsNotExactInBinary)
{
    for (const double number : {0.1, 0.3, 0.7, 7.3, -0.3, 0.001, 1.1, 3276.7, -3276.8})
        EXPECT_TRUE(FractionsMatch(number));
    Random random(12);
    const double tens[] = {10.0, 100.0, 1000.0, 1e4};
    for (int i = 0; i < 20000; ++i) {
        const double scale = tens[random.Below(4)];
        const double k = std::floor(random.LogUniform(40000.0 * scale));
        ASSERT_TRUE(FractionsMatch(RandomSign(random, k / scale)));
    }
}

// Random significands from 1/8 to 2^16: most have no whole multiple and walk
// up to the end of the 16-bit range, across up to nineteen binades. In the
// binade t above the number's, its lowest bit t - 1 makes every addition a
// tie, settled by rounding to even.
TEST(LoopArithOracle, FractionsOfRandomDoublesAndTiesInTheSums)
{
    Random random(13);
    for (int i = 0; i < 4000; ++i) {
        const int e = static_cast<int>(random.Below(19)) - 3;
        const double number = random.InBinade(e);
        ASSERT_TRUE(FractionsMatch(RandomSign(random, number)));
        const int t = 1 + static_cast<int>(random.Below(static_cast<std::uint64_t>(16 - e)));
        const double unit = std::ldexp(1.0, e - 52 + t - 1);
        const double tie = (std::floor(number / (2.0 * unit)) * 2.0 + 1.0) * unit;
        ASSERT_TRUE(FractionsMatch(RandomSign(random, tie)));
    }
}

// Small numbers down to about 10^-6: near 1 / q the first sum past 1 passes
// after about q copies; random ones pass later or walk out of the budget,
// which leaves them out.
TEST(LoopArithOracle, FractionsOfSmallNumbers)
{
    Random random(14);
    int compared = 0;
    for (int i = 0; i < 30; ++i) {
        const double q = std::floor(1e3 + random.LogUniform(1e6));
        const double near = (1.0 + (random.Unit() - 0.5) * 0x1p-30) / q;
        const double number = std::ldexp(1.0 + random.Unit(), -8 - static_cast<int>(random.Below(13)));
        for (const double small : {near, number}) {
            bool ended = false;
            ASSERT_TRUE(FractionsMatch(RandomSign(random, small), 1 << 21, &ended));
            compared += ended ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 20);
}

struct WideCase {
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t addend;
    std::uint64_t divisor;
    std::uint64_t high;
    std::uint64_t low;
    std::uint64_t quotient;
};

// (a b + addend) and its quotient by divisor, at the carries between the
// 32-bit digits, with the largest values and with divisors whose top half
// makes the first digit estimate too large.
TEST(LoopArithOracle, WideProductsAndQuotientsOnEdgeCases)
{
    constexpr std::uint64_t all_ones = ~std::uint64_t{0};
    const WideCase cases[] = {
        {0, 0, 0, 1, 0, 0, 0},
        {all_ones, all_ones, 0, all_ones, all_ones - 1, 1, all_ones},
        // the addend carries into the high half
        {all_ones, all_ones - 1, all_ones, all_ones, all_ones - 1, 1, all_ones},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0x100000000, 0, 0xFFFFFFFE00000001, 0xFFFFFFFE},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 0, 3, 1, 0, 0x5555555555555555},
        {std::uint64_t{1} << 63, 2, 1, all_ones, 1, 1, 1},
        {0x123456789ABCDEF0, 0x0FEDCBA987654321, 7, 0x8000000000000001, 0x121FA00AD77D742, 0x2236D88FE5618CF7,
         0x243F4015AEFAE84},
        {0xFFFFFFFF00000000, 0xFFFFFFFF00000000, 0, 0xFFFFFFFF00000001, 0xFFFFFFFE00000001, 0, 0xFFFFFFFEFFFFFFFF},
    };
    for (const WideCase &c : cases) {
        const wide_arith::Wide sum = wide_arith::AddWide(wide_arith::MultiplyWide(c.a, c.b), c.addend);
        EXPECT_EQ(sum.high, c.high) << std::hex << c.a << " * " << c.b << " + " << c.addend;
        EXPECT_EQ(sum.low, c.low) << std::hex << c.a << " * " << c.b << " + " << c.addend;
        EXPECT_EQ(wide_arith::DivideWide(sum, c.divisor), c.quotient) << std::hex << c.a << " * " << c.b << " + "
                                                                     << c.addend << " / " << c.divisor;
    }
}

#ifdef __SIZEOF_INT128__
// Operands of every width, as the window search of the addition walk forms
// them and beyond: random bits cut at a random length, and values next to
// powers of two.
TEST(LoopArithOracle, WideProductsAndQuotientsAgreeWithTheNativeType)
{
    __extension__ using Native = unsigned __int128;
    Random random(16);
    const auto operand = [&random]() -> std::uint64_t {
        const std::uint64_t bits = random.Below(~std::uint64_t{0}) >> random.Below(64);
        if (random.Below(4) != 0)
            return bits;
        return (std::uint64_t{1} << random.Below(64)) + random.Below(3) - 1;
    };
    for (int i = 0; i < 1000000; ++i) {
        const std::uint64_t a = operand();
        const std::uint64_t b = operand();
        const std::uint64_t addend = operand();
        const std::uint64_t divisor = operand() | 1;
        const wide_arith::Wide sum = wide_arith::AddWide(wide_arith::MultiplyWide(a, b), addend);
        const Native native = static_cast<Native>(a) * b + addend;
        ASSERT_EQ(sum.high, static_cast<std::uint64_t>(native >> 64)) << std::hex << a << " * " << b << " + " << addend;
        ASSERT_EQ(sum.low, static_cast<std::uint64_t>(native)) << std::hex << a << " * " << b << " + " << addend;
        if (sum.high < divisor) {
            ASSERT_EQ(wide_arith::DivideWide(sum, divisor), static_cast<std::uint64_t>(native / divisor))
                << std::hex << a << " * " << b << " + " << addend << " / " << divisor;
        }
    }
}
#endif

// The 16-bit range ends at 32767 for positive sums and at -32768 for
// negative ones, half a float step beyond in double.
TEST(LoopArithOracle, FractionsAtTheEndsOfTheRange)
{
    for (const double end : {32767.0 + 0x1p-10, -32768.0 - 0x1p-9}) {
        for (int k = 1; k <= 7; ++k) {
            double number = end / k;
            for (int i = 0; i < 40; ++i)
                number = std::nextafter(number, 0.0);
            for (int i = 0; i < 80; ++i) {
                ASSERT_TRUE(FractionsMatch(number));
                number = std::nextafter(number, 2.0 * end);
            }
        }
    }
}

} // namespace
