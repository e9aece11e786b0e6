#include <bit>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "loop_arith_oracle.h"
#include "same_bits.h"

namespace {

using testing_support::SameBits;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

struct PowerCase {
    float num;
    short pow;
    double expected;
};

TEST(Power, RepeatedMultiplicationOfTheWidenedFloat)
{
    const PowerCase cases[] = {
        {2.0f, 10, 1024.0},
        {2.0f, -2, 0.25},
        {-2.0f, 3, -8.0},
        {0.0f, 0, 1.0},
        {7.5f, 0, 1.0},
        {0.0f, -1, infinity},
        {-0.0f, -3, -infinity},
        {10.0f, -1, 0.1},
        // The float 1.1 is squared, not the double 1.1.
        {1.1f, 2, 1.210000052452088},
        {1.0f, SHRT_MIN, 1.0},
        {2.0f, SHRT_MIN, 0.0},
        {-1.0f, SHRT_MAX, -1.0},
    };
    for (const PowerCase &c : cases)
        EXPECT_TRUE(SameBits(Power(c.num, c.pow), c.expected)) << c.num << " ^ " << c.pow;
}

// Beside the multiplications one by one (loop_arith_oracle.h), bit for bit:
// the floats whose powers settle (0, 1, the infinities and NaNs, of both
// signs; products that overflow, underflow to 0 or stop at the smallest
// subnormal, where 0.75 times it rounds back to it) and floats near 1 whose
// powers never settle, at every exponent up to 300 and the largest ones of
// both parities; then random floats of every kind at exponents of every size.
TEST(Power, AsTheMultiplicationsOneByOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float nums[] = {
        0.0f, -0.0f, 1.0f, -1.0f, inf, -inf, nan, -nan, std::bit_cast<float>(0x7fa00001u),
        0x1p-149f, -0x1p-149f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
        2.0f, -2.0f, 0.5f, -0.5f, 0.75f, -0.75f, 0.9f, -0.9f, 10.0f, 0.1f, -3.7f, 1.1f,
        1.0f + 0x1p-23f, 1.0f - 0x1p-24f, -(1.0f + 0x1p-23f), -(1.0f - 0x1p-24f), 1.0001f, -0.9999f,
    };
    std::vector<int> pows;
    for (int pow = -300; pow <= 300; ++pow)
        pows.push_back(pow);
    for (const int pow : {SHRT_MIN, SHRT_MIN + 1, SHRT_MAX, SHRT_MAX - 1, 1074, 1075, 1076, -1075, 16384, -16385})
        pows.push_back(pow);
    for (const float num : nums) {
        for (const int pow : pows) {
            const short p = static_cast<short>(pow);
            ASSERT_TRUE(SameBits(Power(num, p), oracle::Power(num, p))) << std::hexfloat << num << " ^ " << pow;
        }
    }
    std::mt19937 random(40);
    for (int i = 0; i < 6000; ++i) {
        const float num = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        // Exponents of every size: a third anywhere in the 16-bit range, the
        // rest below 2^k for a random k.
        const int bits = static_cast<int>(random() % 16);
        const int magnitude = i % 3 == 0 ? static_cast<int>(random() % 32769) : static_cast<int>(random() % (1u << bits));
        const short p = static_cast<short>(random() % 2 == 0 ? magnitude : -magnitude);
        ASSERT_TRUE(SameBits(Power(num, p), oracle::Power(num, p))) << std::hexfloat << num << " ^ " << p;
    }
}

struct SqrtCase {
    double number;
    short root;
    double expected;
};

TEST(Sqrt, BisectionInsideItsRange)
{
    const SqrtCase cases[] = {
        {4.0, 2, 2.0},
        {16.0, 4, 2.0},
        {8.0, 3, 2.0},
        {2.0, 2, 1.4142135679721832},
        {9.0, 2, 3.000000089406967},
        {100.0, 2, 10.000000149011612},
        {1.0, 2, 0.9999999701976776},
        {2.25, 2, 1.5000000447034836},
        {10000000000.0, 2, 99999.99747378752},
        {49.0, 2, 6.999999947845936},
        {0.0, 2, 0.0},
        {0.0, 5, 0.0},
        // Below 1 the root lies above the number: the search runs up to 1.
        {0.25, 2, 0.5},
        {0.125, 3, 0.5},
    };
    for (const SqrtCase &c : cases)
        EXPECT_TRUE(SameBits(Sqrt(c.number, c.root), c.expected)) << c.number << " root " << c.root;
}

// A root just below the smallest normal float, 2^-126, is found on the
// number scaled into range, to single precision; searched among subnormal
// floats it would come out a bit or two short (0x1.6a09e5p-127 for the
// first). Just above, the search runs on the number as it is.
TEST(Sqrt, RootsAtTheEdgeOfTheNormalFloats)
{
    const SqrtCase cases[] = {
        {0x1p-253, 2, 0x1.6a09e68p-127},
        {0x1.8p-253, 2, 0x1.bb67ae8p-127},
        {0x1.8p-252, 2, 0x1.3988e1p-126},
        {0x1.8p-379, 3, 0x1.d12ed1p-127},
        {0x1.8p-378, 3, 0x1.250bfe8p-126},
        {0x1.3c6ef372fe95p-127, 1, 0x1.3c6ef28p-127},
        {0x1.3c6ef372fe95p-126, 1, 0x1.3c6ef28p-126},
    };
    for (const SqrtCase &c : cases)
        EXPECT_TRUE(SameBits(Sqrt(c.number, c.root), c.expected)) << std::hexfloat << c.number << " root " << c.root;
}

TEST(Sqrt, BelowOneTheRootIsSearchedUpToOne)
{
    for (const double number : {0.5, 0.1, 0.001, 0.9}) {
        for (const short root : {2, 3, 7}) {
            const double expected = std::pow(number, 1.0 / root);
            EXPECT_NEAR(Sqrt(number, root), expected, 1e-7 * expected) << number << " root " << root;
        }
    }
}

TEST(Sqrt, NegativeNumbersRootsAndNaN)
{
    EXPECT_TRUE(SameBits(Sqrt(-8.0, 3), -2.0));
    EXPECT_TRUE(SameBits(Sqrt(-2.0, 1), -Sqrt(2.0, 1)));
    EXPECT_NEAR(Sqrt(-2.0, 1), -2.0, 1e-7);
    EXPECT_TRUE(SameBits(Sqrt(-0.125, 3), -0.5));
    EXPECT_TRUE(SameBits(Sqrt(-9.0, 5), -Sqrt(9.0, 5)));
    EXPECT_TRUE(std::isnan(Sqrt(-4.0, 2)));
    EXPECT_TRUE(std::isnan(Sqrt(-infinity, 2)));
    EXPECT_TRUE(std::isnan(Sqrt(4.0, 0)));
    EXPECT_TRUE(std::isnan(Sqrt(1.0, 0)));
    EXPECT_TRUE(std::isnan(Sqrt(4.0, -2)));
    EXPECT_TRUE(std::isnan(Sqrt(not_a_number, 2)));
    EXPECT_TRUE(std::isnan(Sqrt(not_a_number, 3)));
    EXPECT_TRUE(SameBits(Sqrt(infinity, 2), infinity));
    EXPECT_TRUE(SameBits(Sqrt(-infinity, 3), -infinity));
}

// Single-precision closeness: within 2^-23 of the root, relative.
testing::AssertionResult CloseToRoot(double number, short root)
{
    const double found = Sqrt(number, root);
    const double expected = std::copysign(std::pow(std::fabs(number), 1.0 / root), number);
    if (std::fabs(found - expected) <= 0x1p-23 * std::fabs(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::hexfloat << number << " root " << root << " gives " << found
                                       << ", not " << expected;
}

// Roots within the float range, up to the largest float, as the bisection
// gives them; roots above it, which a search among floats would end near
// 3.4e38, found on the number scaled by a power of two. Between the largest float and 2^128 the
// search as it is ends within one float step of the root.
TEST(Sqrt, RootsOnEachSideOfTheLargestFloat)
{
    const double largest = std::numeric_limits<float>::max();
    const double max_double = std::numeric_limits<double>::max();
    struct Case {
        double number;
        short root;
    };
    const Case within[] = {
        {largest * largest, 2}, {largest, 1}, {std::nextafter(0x1p256, 0.0), 2},
        {1e76, 2}, {1e114, 3}, {1e300, 8}, {max_double, 8}, {max_double, 9},
    };
    for (const Case &c : within) {
        EXPECT_TRUE(SameBits(Sqrt(c.number, c.root), oracle::Sqrt(c.number, c.root)))
            << std::hexfloat << c.number << " root " << c.root;
        EXPECT_TRUE(CloseToRoot(c.number, c.root));
    }
    const Case beyond[] = {
        {0x1p258, 2},   {1e100, 2},       {1e300, 2},       {1e300, 7},      {1e300, 1},
        {3.5e38, 1},    {1e80, 2},        {max_double, 1},  {max_double, 7}, {0x1.8p897, 7},
        {-1e300, 3},    {-max_double, 5}, {0x1p129, 1},     {0x1p640, 5},
    };
    for (const Case &c : beyond)
        EXPECT_TRUE(CloseToRoot(c.number, c.root));
    // 2^258 is searched as 1, whose root the bisection gives as 0.99999997.
    EXPECT_TRUE(SameBits(Sqrt(0x1p258, 2), 0x1p129 * Sqrt(1.0, 2)));
    EXPECT_NEAR(Sqrt(1e300, 32767), std::pow(1e300, 1.0 / 32767), 1e-6);
}

// Beside the bisection that recomputes every power (loop_arith_oracle.h), bit
// for bit, on numbers whose roots are spread over the float range from 1 up,
// the top binades densely, for the roots that can pass the largest float (1
// to 8) and a few more; then on numbers of every binade of the doubles, of
// both signs, subnormal and above the float range included.
TEST(Sqrt, AsTheBisectionThatRecomputesEveryPower)
{
    std::mt19937_64 random(38);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const short root : {1, 2, 3, 4, 5, 6, 7, 8, 12}) {
        for (int i = 0; i < 3000; ++i) {
            // log2 of the root in [0, 128), a third of them in the top binade.
            const double log_root = i % 3 == 0 ? 127.0 + unit(random) : 128.0 * unit(random);
            const double number = std::pow(2.0, log_root * root);
            if (!std::isfinite(number))
                continue;
            ASSERT_TRUE(SameBits(Sqrt(number, root), oracle::Sqrt(number, root)))
                << std::hexfloat << number << " root " << root;
        }
    }
    for (const short root : {1, 2, 3, 5, 9, 40, 300}) {
        for (int i = 0; i < (root < 40 ? 400 : 40); ++i) {
            const double number = std::ldexp(1.0 + unit(random), static_cast<int>(random() % 2098) - 1074);
            const double signed_number = i % 2 == 0 ? number : -number;
            ASSERT_TRUE(SameBits(Sqrt(signed_number, root), oracle::Sqrt(signed_number, root)))
                << std::hexfloat << signed_number << " root " << root;
        }
    }
}

// Above it, beside the root in double precision, on numbers up to the
// largest double.
TEST(Sqrt, AboveTheFloatRangeToSinglePrecision)
{
    std::mt19937_64 random(39);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const short root : {1, 2, 3, 4, 5, 6, 7}) {
        for (int i = 0; i < 2000; ++i) {
            const double log_root = 128.0 + unit(random) * (1024.0 / root - 128.0);
            const double number = std::pow(2.0, log_root * root);
            if (!std::isfinite(number))
                continue;
            ASSERT_TRUE(CloseToRoot(number, root));
            ASSERT_TRUE(CloseToRoot(-number, static_cast<short>(root | 1)));
        }
    }
}

TEST(Sqrt, RootsBelowTheSmallestNormalFloat)
{
    // A root below the smallest normal float is found on the number scaled
    // by a power of two, to about single precision all the same.
    const SqrtCase tiny[] = {
        {1e-300, 2, 1e-150}, {1e-300, 3, 1e-100}, {1e-300, 7, std::pow(1e-300, 1.0 / 7)},
        {1e-40, 1, 1e-40},   {1e-80, 2, 1e-40},   {0x1p-1074, 1, 0x1p-1074},
        {0x1p-1074, 2, 0x1p-537}, {0x1.8p-127, 1, 0x1.8p-127}, {-1e-300, 3, -1e-100},
    };
    for (const SqrtCase &c : tiny)
        EXPECT_NEAR(Sqrt(c.number, c.root), c.expected, 1e-7 * std::fabs(c.expected)) << c.number << " root " << c.root;
}

// Below 2 nothing is prime and the answer is 1. The trial division covers
// every divisor up to the exact integer root, also where a 16-bit counter or
// the single-precision root would stop short.
TEST(PrimeNumber, TrialDivisionUpToTheIntegerRoot)
{
    struct Case {
        int number;
        unsigned short prime;
    };
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {-7, 1},
        {INT_MIN, 1},
        {65521, 1},
        {65535, 0},
        {1073676289, 0}, // 32767 squared
        {1073676287, 1},
        {1073741789, 1},
        {2147117569, 0}, // 46337 squared, 46337 prime
        {2147395600, 0}, // 46340 squared
        {2147483629, 1},
        {INT_MAX, 1},
        {INT_MAX - 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrimeNumber(c.number), c.prime) << c.number;
}

// Squares of primes need the root itself as a divisor: 49's single-precision
// root is just below 7.
TEST(PrimeNumber, AgreesWithASieveBelowTenThousand)
{
    std::vector<bool> composite(10000, false);
    for (int i = 2; i * i < 10000; ++i)
        for (int j = i * i; j < 10000; j += i)
            composite[j] = true;
    for (int n = 2; n < 10000; ++n)
        ASSERT_EQ(PrimeNumber(n), composite[n] ? 0 : 1) << n;
}

struct RestCase {
    double num;
    unsigned short count_digits;
    int expected;
};

TEST(GetRest, LeadingFractionalDigitsByTruncation)
{
    const RestCase cases[] = {
        {3.14159, 2, 14},
        {12.5, 1, 5},
        {123.456, 3, 456},
        {3.14159, 0, 0},
        {-3.14159, 2, -14},
        {0.29, 2, 28},
        {1.5, 9, 500000000},
        {-0.5, 1, -5},
        // The product is truncated as a whole: the stored 962.38 is a little
        // below it, but times 10^5 it rounds up to 96238000. The fractional
        // part alone would give 37999.
        {962.38, 5, 38000},
    };
    for (const RestCase &c : cases)
        EXPECT_EQ(GetRest(c.num, c.count_digits), c.expected) << c.num << ", " << c.count_digits;
}

// More than nine digits count as nine. Beyond the int range the digits come
// from the fractional part of the stored double, which for 12345.678 lies
// just below .678; products of exactly 2^31 - 1 and -2^31 are still in range,
// 2^31 and -2^31 - 1 are not (the fractional part alone gives one less).
TEST(GetRest, OutsideTheIntRange)
{
    const RestCase cases[] = {
        {0.123456789012, 10, 123456789},
        {0.123456789012, 12, 123456789},
        {0.123456789012, 40000, 123456789},
        {12345.678, 9, 677999999},
        {-12345.678, 9, -677999999},
        // 21.47483647, 2147.483648 and -21474.83649 to the bit, so that the
        // products are exactly 2^31 - 1, +-2^31 and -2^31 - 1.
        {0x1.5798ee205991cp+4, 8, 47483647},
        {0x1.0c6f7a0b5ed8dp+11, 6, 483647},
        {-0x1.0c6f7a0b5ed8dp+11, 6, -483648},
        {-0x1.4f8b5890d5a5bp+14, 5, -83648},
        {3e9 + 0.25, 2, 25},
        {-3e9 - 0.5, 1, -5},
        {1e300, 3, 0},
        {not_a_number, 3, 0},
        {infinity, 3, 0},
        {-infinity, 0, 0},
    };
    for (const RestCase &c : cases)
        EXPECT_EQ(GetRest(c.num, c.count_digits), c.expected) << std::hexfloat << c.num << ", " << c.count_digits;
}

struct BaseCase {
    float num;
    float base;
    unsigned short rest_size;
    float expected;
};

TEST(ConvertBaseToDeciaml, DigitsReadInAnotherBase)
{
    const BaseCase cases[] = {
        {19.0f, 2.0f, 0, 11.0f},
        {0.5f, 2.0f, 1, 2.5f},
        {101.11f, 2.0f, 2, 5.75f},
        {101.01f, 2.0f, 2, 5.25f},
        {17.0f, 8.0f, 0, 15.0f},
        {777.0f, 8.0f, 0, 511.0f},
        {-101.0f, 2.0f, 0, -5.0f},
        // Leading fractional zeros keep their places.
        {0.05f, 10.0f, 2, 0.05f},
        // Only the last decimal digit of rest_size counts.
        {101.11f, 2.0f, 12, 5.75f},
        {0.0f, 2.0f, 3, 0.0f},
        {-2147483648.0f, 10.0f, 0, -2147483648.0f},
    };
    for (const BaseCase &c : cases)
        EXPECT_EQ(ConvertBaseToDeciaml(c.num, c.base, c.rest_size), c.expected)
            << c.num << " base " << c.base << ", " << c.rest_size;
}

TEST(ConvertBaseToDeciaml, IntegerPartBeyondAnIntIsNaN)
{
    EXPECT_TRUE(std::isnan(ConvertBaseToDeciaml(2147483648.0f, 10.0f, 0)));
    EXPECT_TRUE(std::isnan(ConvertBaseToDeciaml(-3e9f, 2.0f, 0)));
    EXPECT_TRUE(std::isnan(ConvertBaseToDeciaml(std::numeric_limits<float>::infinity(), 2.0f, 0)));
    EXPECT_TRUE(std::isnan(ConvertBaseToDeciaml(std::numeric_limits<float>::quiet_NaN(), 2.0f, 1)));
}

TEST(Sum, OfTwoDoubles)
{
    EXPECT_TRUE(SameBits(Sum(0.1, 0.2), 0.30000000000000004));
    EXPECT_TRUE(SameBits(Sum(-0.0, -0.0), -0.0));
    EXPECT_TRUE(std::isnan(Sum(infinity, -infinity)));
}

struct DivideCase {
    double number;
    double div;
    double quotient;
    double rest;
};

TEST(DivideModule, SubtractionWalk)
{
    const DivideCase cases[] = {
        {7.0, 3.0, 2.0, 1.0},
        {6.0, 3.0, 2.0, 0.0},
        {7.5, 2.5, 3.0, 0.0},
        {7.5, 2.0, 3.0, 1.5},
        {3.0, 3.0, 1.0, 0.0},
        {0.0, 3.0, 0.0, 0.0},
        {-0.0, 3.0, 0.0, -0.0},
        {2.0, 3.0, 0.0, 2.0},
        {0x1.7ffffffffffffp1, 3.0, 0.0, 0x1.7ffffffffffffp1},
        {-7.0, 3.0, 0.0, -7.0},
        {-infinity, 3.0, 0.0, -infinity},
        {1e300, infinity, 0.0, 1e300},
        // Ten subtractions of 0.1 from 1.0 leave a little above 0.
        {1.0, 0.1, 10.0, 1.0 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1 - 0.1},
    };
    for (const DivideCase &c : cases) {
        EXPECT_TRUE(SameBits(Divide(c.number, c.div), c.quotient)) << c.number << " / " << c.div;
        EXPECT_TRUE(SameBits(Module(c.number, c.div), c.rest)) << c.number << " % " << c.div;
    }
    // inf - inf is NaN, which ends the walk after one step.
    EXPECT_TRUE(SameBits(Divide(infinity, infinity), 1.0));
    EXPECT_TRUE(std::isnan(Module(infinity, infinity)));
}

TEST(DivideModule, QuotientTimesDivPlusRestGivesTheNumberBack)
{
    // Integers: every subtraction and the check itself are exact.
    for (double number = 0; number <= 3000; number += 37) {
        for (double div = 1; div <= 400; div += 13) {
            const double q = Divide(number, div);
            const double r = Module(number, div);
            ASSERT_EQ(q * div + r, number) << number << " / " << div;
            ASSERT_GE(r, 0.0);
            ASSERT_LT(r, div);
        }
    }
}

// Without a positive div the walk only ends when it never starts; where it
// would go on for ever the answer is NaN.
TEST(DivideModule, NoPositiveDivisorGivesNaNWhereTheWalkWouldNeverEnd)
{
    const double endless[][2] = {{7.0, 0.0}, {7.0, -0.0}, {0.0, 0.0}, {7.0, -3.0}, {-2.0, -3.0},
                                 {infinity, -infinity}, {infinity, 0.0}, {5.0, -infinity}};
    for (const auto &p : endless) {
        EXPECT_TRUE(std::isnan(Divide(p[0], p[1]))) << p[0] << " / " << p[1];
        EXPECT_TRUE(std::isnan(Module(p[0], p[1]))) << p[0] << " % " << p[1];
    }
    // These end at once, unreduced, or after one step, as the plain loop does.
    struct Case {
        double number, div, quotient, rest;
    };
    const Case ending[] = {
        {-7.0, -3.0, 0.0, -7.0}, {-7.0, 0.0, 0.0, -7.0}, {not_a_number, 3.0, 0.0, not_a_number},
        {7.0, not_a_number, 0.0, 7.0},   {not_a_number, -1.0, 0.0, not_a_number},
        {-infinity, -infinity, 1.0, not_a_number},
    };
    for (const Case &c : ending) {
        EXPECT_EQ(Divide(c.number, c.div), c.quotient) << c.number << " / " << c.div;
        const double rest = Module(c.number, c.div);
        if (std::isnan(c.rest))
            EXPECT_TRUE(std::isnan(rest)) << c.number << " % " << c.div;
        else
            EXPECT_EQ(rest, c.rest) << c.number << " % " << c.div;
    }
}

TEST(DivideModule, AStepThatChangesNothingEndsInFlooredDivision)
{
    EXPECT_TRUE(SameBits(Divide(1e20, 1.0), 1e20));
    EXPECT_TRUE(SameBits(Module(1e20, 1.0), 0.0));
    EXPECT_TRUE(SameBits(Divide(1e20, 3.0), std::floor(1e20 / 3.0)));
    EXPECT_TRUE(SameBits(Module(1e20, 3.0), std::fmod(1e20, 3.0)));
    EXPECT_TRUE(SameBits(Divide(1e300, 1e-300), infinity));
    // 2^53 + 6 minus 1 rounds to 2^53 + 4; minus 1 again ties back to it.
    const double tie = 0x1p53 + 6;
    EXPECT_TRUE(SameBits(Divide(tie, 1.0), tie));
    EXPECT_TRUE(SameBits(Module(tie, 1.0), 0.0));
    EXPECT_TRUE(SameBits(Divide(infinity, 2.0), infinity));
    EXPECT_TRUE(std::isnan(Module(infinity, 2.0)));
}

// Walks of 10^15 steps and more end at once with the loop's results: exact
// steps give exact quotients, and the loop's double count stops at 2^53.
TEST(DivideModule, LongWalksEndInBoundedTime)
{
    EXPECT_TRUE(SameBits(Divide(0x1p53 - 1, 1.0), 0x1p53 - 1));
    EXPECT_TRUE(SameBits(Module(0x1p53 - 1, 1.0), 0.0));
    EXPECT_TRUE(SameBits(Divide(1e15 + 0.5, 1.0), 1e15));
    EXPECT_TRUE(SameBits(Module(1e15 + 0.5, 1.0), 0.5));
    EXPECT_TRUE(SameBits(Divide(0x1p40 * 3, 3.0), 0x1p40));
    // Just above half the grid step of [2^53, 2^54): about 1.5 * 2^53 steps.
    const double div = 1.0 + 0x1p-52;
    EXPECT_TRUE(SameBits(Divide(0x1p54 - 2, div), 0x1p53));
    const double rest = Module(0x1p54 - 2, div);
    EXPECT_GE(rest, 0.0);
    EXPECT_LT(rest, div);
}

TEST(Multiplication, RepeatedAddition)
{
    EXPECT_EQ(Multiplication(3, 4), 12);
    EXPECT_EQ(Multiplication(-3, 4), -12);
    EXPECT_EQ(Multiplication(3, -2), 0);
    EXPECT_EQ(Multiplication(3, 0), 0);
    EXPECT_EQ(Multiplication(3, 1), 3);
    EXPECT_EQ(Multiplication(SHRT_MIN, SHRT_MAX), -1073709056);
    EXPECT_EQ(Multiplication(SHRT_MAX, SHRT_MAX), 1073676289);
    EXPECT_EQ(Multiplication(SHRT_MIN, SHRT_MIN), 0);
}

struct FractionCase {
    double number;
    short counter;
    int denominator;
};

TEST(Fraction, SmallestWholeMultiple)
{
    const FractionCase cases[] = {
        {0.75, 3, 4},
        {2.5, 5, 2},
        {1.0 / 3.0, 1, 3},
        {3.0, 3, 1},
        {0.0, 0, 1},
        {-0.5, -1, 2},
        {std::sqrt(2.0), 4756, 3363},
        // Ten copies of 0.1 sum to just below 1.
        {0.1, 2, 20},
        {0.3, 9, 30},
        // Single precision rounds it to 0, which counts as whole.
        {1e-50, 0, 1},
        {32767.0, 32767, 1},
        {-32768.0, -32768, 1},
        {-16383.5, -32767, 2},
    };
    for (const FractionCase &c : cases) {
        EXPECT_EQ(GetCounter(c.number), c.counter) << c.number;
        EXPECT_EQ(GetDenominator(c.number), c.denominator) << c.number;
    }
}

TEST(Fraction, CounterOverDenominatorGivesBackSmallRationals)
{
    for (int q = 1; q <= 64; ++q) {
        for (int p = -200; p <= 200; ++p) {
            const double x = static_cast<double>(p) / q;
            const int denominator = GetDenominator(x);
            ASSERT_GT(denominator, 0) << p << "/" << q;
            ASSERT_EQ(denominator % (q / std::gcd(p == 0 ? q : std::abs(p), q)), 0) << p << "/" << q;
            ASSERT_EQ(static_cast<double>(GetCounter(x)) / denominator, x) << p << "/" << q;
        }
    }
}

TEST(Fraction, NoWholeMultipleWithinSixteenBitsGivesZero)
{
    for (const double number : {3.141592653589793, 40000.5, 32768.0, -32769.0, 1e10, infinity, -infinity, not_a_number,
                                1e-20, -1e-12}) {
        EXPECT_EQ(GetDenominator(number), 0) << number;
        EXPECT_EQ(GetCounter(number), 0) << number;
    }
}

// These numbers have few significant bits, so their sums below 2 are exact.
// 2^31 copies of 2^-31 would make 1, and 2^31 + 2049 copies of
// (2^20 - 1) * 2^-51, but the denominator stops at INT_MAX; 3 * 2^-33 is
// below the smallest number walked at all.
TEST(Fraction, TinyNumbersUpToTheDenominatorLimit)
{
    const FractionCase cases[] = {
        {0x1p-30, 1, 1 << 30},
        {-0x1p-30, -1, 1 << 30},
        {3 * 0x1p-32, 1, 1431655766},
        {0x1p-31, 0, 0},
        {-0x1p-31, 0, 0},
        {0x1.fffffp-32, 0, 0},
        {-0x1.fffffp-32, 0, 0},
        {3 * 0x1p-33, 0, 0},
    };
    for (const FractionCase &c : cases) {
        EXPECT_EQ(GetCounter(c.number), c.counter) << std::hexfloat << c.number;
        EXPECT_EQ(GetDenominator(c.number), c.denominator) << std::hexfloat << c.number;
    }
}

// Below 2^-24 the first sum to reach 1 passes the test, after about 1 / x
// copies: up to 2^30 of them, which the plain walk would take one by one.
TEST(Fraction, TinyNumbersGiveOneOverAboutTheirInverse)
{
    for (int i = 0; i <= 2000; ++i) {
        const double magnitude = std::exp2(-30.0 + (30.0 - std::log2(1e8)) * i / 2000.0);
        for (const double number : {magnitude, -magnitude}) {
            const int denominator = GetDenominator(number);
            ASSERT_EQ(GetCounter(number), number > 0 ? 1 : -1) << number;
            ASSERT_NEAR(denominator * magnitude, 1.0, 0x1p-22) << number;
        }
    }
}

TEST(SumInArray, TwoDifferentElements)
{
    const int array[] = {1, 2, 4, 7, 11};
    for (const int sum : {9, 8, 12, 3, 18})
        EXPECT_EQ(SumInArray(array, 5, sum), 1) << sum;
    // 14 would need 7 twice.
    for (const int sum : {10, 14, 2, 22, 0, -1})
        EXPECT_EQ(SumInArray(array, 5, sum), 0) << sum;
    EXPECT_EQ(SumInArray(nullptr, 0, 0), 0);
    EXPECT_EQ(SumInArray(array, 1, 2), 0);
    const int extremes[] = {INT_MIN, -1, INT_MAX};
    EXPECT_EQ(SumInArray(extremes, 3, -1), 1);
    EXPECT_EQ(SumInArray(extremes, 3, INT_MAX - 1), 1);
    EXPECT_EQ(SumInArray(extremes, 3, INT_MIN), 0);
}

} // namespace
