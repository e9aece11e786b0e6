#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "same_bits.h"

namespace {

using testing_support::SameBits;

// All eight bits are examined, the highest included, for every byte.
TEST(Bits, EveryByteAgreesWithPopcount)
{
    for (int value = 0; value < 256; ++value) {
        const byte b = static_cast<byte>(value);
        const int ones = std::popcount(static_cast<unsigned>(value));
        ASSERT_EQ(CountBits(b), ones) << value;
        ASSERT_EQ(EvenBits(b), ones % 2 == 0 ? 1 : 0) << value;
    }
}

double Product(float number1, float number2)
{
    double result = -12345.0;
    Multiply(&number1, &number2, &result);
    return result;
}

struct MultiplyCase {
    float number1;
    float number2;
    double expected;
};

TEST(Multiply, ScaledFactorsAddedUpInUnitsOfAMillionth)
{
    const MultiplyCase cases[] = {
        {3.0f, 4.0f, 11.999999999999996},
        {1.5f, 2.0f, 3.000000000000001},
        {-1.5f, 2.0f, -3.000000000000001},
        {1.5f, -2.0f, -3.000000000000001},
        {-1.5f, -2.0f, 3.000000000000001},
        // Three decimals of each factor, truncated.
        {1.2345f, 2.0f, 2.468000000000001},
        {2.675f, 1.0f, 2.674000000000001},
        {0.0f, 5.0f, 0.0},
        {5.0f, 0.0f, 0.0},
        {-5.0f, 0.0f, 0.0},
        {0.0009f, 5.0f, 0.0},
        {5.0f, 0.0009f, 0.0},
        {5.0f, -0.0009f, 0.0},
    };
    for (const MultiplyCase &c : cases)
        EXPECT_TRUE(SameBits(Product(c.number1, c.number2), c.expected)) << c.number1 << " * " << c.number2;
}

struct ExactCase {
    float number1;
    float number2;
    std::uint64_t units; // the product of the two scaled magnitudes
    double expected;
};

// The product of the scaled magnitudes is exact at every size: up to 2^24
// units the float additions it once took were exact too, and the result is
// what it was; beyond, they lost units (12.5 x 12.5 gave 156.221472, 1 x 10^5
// 17179.869184, and 4.097 x 4.097 one unit short). Each row states the exact
// product and its sum in doubling chunks of the signed unit, every bit of it,
// as a separate implementation of the chunks in Python's doubles worked it
// out; the sum is within a few units in the last place of units x 10^-6.
TEST(Multiply, ExactProductsOnEachSideOfTwoToThe24Units)
{
    const ExactCase cases[] = {
        {3.625f, 4.625f, 16765625, 0x1.0c40000000001p+4},
        {4.097f, 4.095f, 16777215, 0x1.0c6f78feef5edp+4},
        {4.096f, 4.096f, 16777216, 0x1.0c6f7a0b5ed8ep+4},
        {-4.096f, 4.096f, 16777216, -0x1.0c6f7a0b5ed8ep+4},
        // 2^24 + 1 is odd: no float sum from 2^24 on holds it.
        {4.097f, 4.097f, 16785409, 0x1.0c9109070fbecp+4},
        {3.125f, 5.375f, 16796875, 0x1.0cc0000000001p+4},
        {0.001f, 16777.215f, 16777218, 0x1.0c6f7c243dccfp+4},
        {12.5f, 12.5f, 156250000, 0x1.387fffffffff9p+7},
        {-12.5f, 12.5f, 156250000, -0x1.387fffffffff9p+7},
        {100.0f, 100.0f, 10000000000, 0x1.3880000000004p+13},
        {1.0f, 100000.0f, 100000000000, 0x1.869fffffffffdp+16},
        {1e6f, 1.0f, 1000000000000, 0x1.e848000000006p+19},
        // Sums of 1 or 1000 units stopped growing at 2^24 and 2^34.
        {0.001f, 4000000.0f, 4000000000, 0x1.f3ffffffffffcp+11},
        {-1.0f, 4000000.0f, 4000000000000, -0x1.e847ffffffffep+21},
    };
    for (const ExactCase &c : cases) {
        const double product = Product(c.number1, c.number2);
        EXPECT_TRUE(SameBits(product, c.expected)) << c.number1 << " * " << c.number2;
        const double sign = (c.number1 < 0) != (c.number2 < 0) ? -1.0 : 1.0;
        const double exact = sign * static_cast<double>(c.units) * 1e-6;
        EXPECT_NEAR(product, exact, 1e-13 * std::fabs(exact)) << c.number1 << " * " << c.number2;
    }
}

TEST(Multiply, FactorsOrProductBeyondTheirIntegerFieldsGiveNaN)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pairs[][2] = {
        {nan, 2.0f}, {2.0f, nan}, {inf, 2.0f}, {2.0f, -inf},
        {2e16f, 1.0f},  // 2e19 units: beyond 2^64
        {1.0f, 5e6f},   // 5e9 units: beyond 2^32
        {1e12f, 1e5f},  // the product passes 2^64 units
        // Just past each field: the first factor scales to 2^64 + 2^41, the
        // second to 2^32 + 2^9, and three copies of 0x1.555556p62 units sum
        // to exactly 2^64. The floats just below fit: see the oracle tests
        // and the sums that stop growing.
        {0x1.0624dcp54f, 0.001f},
        {0.001f, 0x1.0624dcp22f},
        {0x1.5d8678p52f, 0.003f},
        // 3 x 0x1.fffff8p62 units passes 2^64.
        {0x1.0624dap53f, 0.003f},
    };
    for (const auto &p : pairs)
        EXPECT_TRUE(std::isnan(Product(p[0], p[1]))) << p[0] << " * " << p[1];
    EXPECT_FALSE(std::isnan(Product(1.8e16f, 0.001f)));
    // 2 x 0x1.fffff8p62 units is just below 2^64.
    EXPECT_NEAR(Product(0x1.0624dap53f, 0.002f), 0x1.fffff8p63 * 1e-6, 0x1.fffff8p63 * 1e-19);
}

// A factor below a thousandth gives no units: the product is 0 whatever the
// other factor, unless that one is NaN.
TEST(Multiply, AFactorWithoutUnitsGivesZeroWhateverTheOther)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float pairs[][2] = {{0.0f, 1e30f}, {1e30f, 0.0f}, {0.0f, inf}, {-inf, 0.0004f}, {-0.0f, -5e9f}};
    for (const auto &p : pairs) {
        const double product = Product(p[0], p[1]);
        EXPECT_EQ(product, 0.0) << p[0] << " * " << p[1];
        EXPECT_FALSE(std::signbit(product)) << p[0] << " * " << p[1];
    }
    EXPECT_TRUE(std::isnan(Product(0.0f, nan)));
    EXPECT_TRUE(std::isnan(Product(nan, 0.0f)));
}

// Captures what a print routine writes to stdout.
template <typename Print>
std::string Printed(Print print)
{
    testing::internal::CaptureStdout();
    print();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(PrintVector, LowSixteenBitsEachFollowedByACommaAndSpace)
{
    const std::vector<int> vec = {7, 8, 9};
    EXPECT_EQ(Printed([&] { PrintVector(vec.data(), vec.data() + vec.size()); }), "7, 8, 9, ");
    const std::vector<int> wrapped = {-1, 65536, 65537, 2147483647};
    EXPECT_EQ(Printed([&] { PrintVector(wrapped.data(), wrapped.data() + wrapped.size()); }),
              "65535, 0, 1, 65535, ");
    EXPECT_EQ(Printed([&] { PrintVector(vec.data(), vec.data()); }), "");
}

// Rows of col elements, the last one short when col does not divide the
// count; nothing at all for no elements or no columns. Each range is the
// whole of a heap array of exactly its size, so a read past ptr_mat_end
// shows under AddressSanitizer, or none of it.
TEST(PrintMatrix, RowsOfColElements)
{
    const std::vector<int> six = {1, 2, 3, 4, 5, 6};
    const std::vector<int> five = {1, 2, 3, 4, 5};
    const struct {
        const std::vector<int> &mat;
        bool whole; // else the empty range at its start
        unsigned short col;
        const char *printed;
    } cases[] = {
        {six, true, 3, "1, 2, 3, \n4, 5, 6, \n"},
        {six, true, 6, "1, 2, 3, 4, 5, 6, \n"},
        {six, true, 1, "1, \n2, \n3, \n4, \n5, \n6, \n"},
        {six, false, 3, ""},
        {five, true, 2, "1, 2, \n3, 4, \n5, \n"},
        {five, true, 9, "1, 2, 3, 4, 5, \n"},
        {five, true, 65535, "1, 2, 3, 4, 5, \n"},
        {five, true, 0, ""},
    };
    for (const auto &c : cases) {
        const int *begin = c.mat.data();
        const int *end = c.whole ? begin + c.mat.size() : begin;
        EXPECT_EQ(Printed([&] { PrintMatrix(begin, end, c.col); }), c.printed)
            << end - begin << " elements, col " << c.col;
    }
}

} // namespace
