#include <climits>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "Lib.h"

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

TEST(DigitRearrange, EvenNumberLooksAtTheLowestBit)
{
    struct Case {
        int num;
        unsigned short even;
    };
    for (const Case c : {Case{0, 1}, Case{3, 0}, Case{4, 1}, Case{-3, 0}, Case{-4, 1}, Case{-1, 0}, Case{INT_MIN, 1},
                         Case{INT_MAX, 0}})
        EXPECT_EQ(EvenNumber(c.num), c.even) << c.num;
}

// Each rebuild gives the negation of its result for the negated number.
TEST(DigitRearrange, RebuildsKeepTheirDigitsInReverseOrder)
{
    struct Case {
        int (*rebuild)(int);
        const char *name;
        int num;
        int expected;
    };
    const Case cases[] = {
        {OddDigitsInNumber, "odd", 12345, 531},
        {OddDigitsInNumber, "odd", 2468, 0},
        {OddDigitsInNumber, "odd", 1020, 1},
        {OddDigitsInNumber, "odd", 0, 0},
        {EvenDigitsInNumber, "even", 12345, 42},
        {EvenDigitsInNumber, "even", 1020, 20}, // the 0 read first leads and vanishes
        {EvenDigitsInNumber, "even", 7, 0},
        {EvenDigitsInNumber, "even", 0, 0},
        {EvenDigitsInNumber, "even", 8642, 2468},
        {OppositeNumber, "opposite", 12345, 54321},
        {OppositeNumber, "opposite", 120, 21},
        {OppositeNumber, "opposite", 123, 321},
        {OppositeNumber, "opposite", 0, 0},
        {OppositeNumber, "opposite", 7, 7},
        {OppositeNumber, "opposite", 1463847412, 2147483641}, // the largest reversal still fits
        {OppositeNumber, "opposite", 1111111111, 1111111111},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.rebuild(c.num), c.expected) << c.name << " " << c.num;
        EXPECT_EQ(c.rebuild(-c.num), -c.expected) << c.name << " " << -c.num;
    }
}

// A rebuilt number beyond the int range saturates.
TEST(DigitRearrange, RebuildsBeyondTheIntRangeSaturate)
{
    EXPECT_EQ(OppositeNumber(1000000009), INT_MAX);
    EXPECT_EQ(OppositeNumber(-1000000009), INT_MIN);
    EXPECT_EQ(OppositeNumber(1463847413), INT_MAX); // 3147483641
    EXPECT_EQ(OppositeNumber(INT_MAX), INT_MAX);
    EXPECT_EQ(OppositeNumber(INT_MIN), INT_MIN);
    EXPECT_EQ(OddDigitsInNumber(1999999999), INT_MAX);
    EXPECT_EQ(OddDigitsInNumber(-1999999999), INT_MIN);
    EXPECT_EQ(EvenDigitsInNumber(2000000008), INT_MAX);
    EXPECT_EQ(EvenDigitsInNumber(-2000000008), INT_MIN);
    EXPECT_EQ(EvenDigitsInNumber(INT_MIN), -8468442); // read from the units of -2147483648
}

TEST(DigitRearrange, EvenPlusOddNumbersInTheirOwnOrder)
{
    struct Case {
        int num;
        int expected;
    };
    const Case cases[] = {
        {12345, 159},            // 24 + 135
        {1020, 3},               // 2 + 1: the trailing zero is dropped
        {12, 3},                 // 2 + 1
        {0, 0},                  //
        {7, 7},                  //
        {2468, 2468},            //
        {10203, 20 + 13},        // evens 0, 2, 0 in order form 020
        {1000000009, 19},        // 0 + 19, although the reversal does not fit
        {2000000000, 2},         //
        {INT_MAX, 244864 + 1737}, // 2147483647
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(c.num), c.expected) << c.num;
        EXPECT_EQ(SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(-c.num), -c.expected) << -c.num;
    }
    EXPECT_EQ(SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(INT_MIN), -(2448648 + 173));
}

// Wherever the reversal of num fits, the result is the even and the odd
// rebuild of that reversal added up.
TEST(DigitRearrange, EvenPlusOddAgreesWithRebuildingTheReversal)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> below_a_billion(-999999999, 999999999);
    int failures = 0;
    for (int i = 0; i < 200000; ++i) {
        const int num = i < 100000 ? i * 10 - 500000 : below_a_billion(random);
        const int reversed = OppositeNumber(num);
        const int expected = EvenDigitsInNumber(reversed) + OddDigitsInNumber(reversed);
        const int got = SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(num);
        if (got != expected && ++failures <= 5)
            ADD_FAILURE() << num << " gave " << got << ", expected " << expected;
    }
    EXPECT_EQ(failures, 0);
}

TEST(DigitRearrange, DigitSumsOfTheScaledValue)
{
    struct Case {
        double number;
        int all;
        int even;
        int odd;
    };
    const Case cases[] = {
        {123.0, 6, 2, 4},
        {1.5, 6, 0, 6},
        {0.0157, 30, 6, 24}, // scales to 15699, not 15700
        {2.675, 20, 8, 12},
        {1864.0, 19, 18, 1},
        {12.0, 3, 2, 1},
        {0.0, 0, 0, 0},
        {0.000001, 1, 0, 1},
        {0.0000009, 0, 0, 0}, // truncates to 0
        {2147.483647, 46, 28, 18},
        // Filtered digits that form a number beyond 2147, which could not be
        // scaled a second time: 97531, and 0000008642 for the evens.
        {135.79, 25, 0, 25},
        {246.8, 20, 20, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SumOfDigitsNumber(c.number), c.all) << c.number;
        EXPECT_EQ(SumEvenDigits(c.number), c.even) << c.number;
        EXPECT_EQ(SumOddDigits(c.number), c.odd) << c.number;
        EXPECT_EQ(SumOfDigitsNumber(-c.number), -c.all) << -c.number;
        EXPECT_EQ(SumEvenDigits(-c.number), -c.even) << -c.number;
        EXPECT_EQ(SumOddDigits(-c.number), -c.odd) << -c.number;
    }
    // -2147.483648 scales to INT_MIN itself, and so does a product just above
    // -(2^31 + 1), because truncation goes toward zero.
    for (double number : {-2147.483648, -2147.4836489}) {
        EXPECT_EQ(SumOfDigitsNumber(number), -47) << number;
        EXPECT_EQ(SumEvenDigits(number), -36) << number;
        EXPECT_EQ(SumOddDigits(number), -11) << number;
    }
}

// A real whose scaled value does not fit an int has no digits: sums are 0 and
// no digit is found.
TEST(DigitRearrange, RealsOutsideTheScalingRangeHaveNoDigits)
{
    for (double number : {2147.483648, -2147.483649, 1e10, -1e300, infinity, -infinity, not_a_number}) {
        EXPECT_EQ(SumOfDigitsNumber(number), 0) << number;
        EXPECT_EQ(SumEvenDigits(number), 0) << number;
        EXPECT_EQ(SumOddDigits(number), 0) << number;
        EXPECT_EQ(DigitInNumber(number, 0), 0) << number;
        EXPECT_EQ(CommonDigitsInTwoNumbers(number, 1.0), 0) << number;
        EXPECT_EQ(CommonDigitsInTwoNumbers(1.0, number), 0) << number;
    }
}

TEST(DigitRearrange, DigitInNumber)
{
    struct Case {
        double number;
        const char *found; // the digits 0 to 9 that are found
    };
    const Case cases[] = {
        {123.0, "0123"},
        {3.25, "0235"},
        {-12.0, "0"}, // negative digits match only 0
        {0.0, ""},
        {0.123456, "123456"},
        {0.0157, "1569"},
        {1864.0, "01468"},
    };
    for (const Case &c : cases) {
        for (unsigned short digit = 0; digit <= 9; ++digit) {
            const bool expected = std::strchr(c.found, '0' + digit) != nullptr;
            EXPECT_EQ(DigitInNumber(c.number, digit), expected ? 1 : 0) << c.number << " digit " << digit;
        }
    }
    EXPECT_EQ(DigitInNumber(10.0, 10), 0);
    EXPECT_EQ(DigitInNumber(-12.0, 65535), 0);
    EXPECT_EQ(DigitInNumber(-12.0, 65534), 0);
}

TEST(DigitRearrange, CommonDigitsInTwoNumbers)
{
    struct Case {
        double number1;
        double number2;
        unsigned short expected;
    };
    const Case cases[] = {
        {12.0, 34.0, 1}, // both end in the zeros of the scaling
        {0.123456, 0.789789, 0},
        {0.123456, 0.7, 0},
        {0.123456, 0.654321, 1},
        {0.0, 12.0, 0},
        {12.0, 0.0, 0},
        {0.0, 0.0, 0},
        {0.000012, 0.000031, 1}, // the scan starts again for the first number's 1
        {0.000031, 0.000012, 1},
        {-0.111111, 0.111111, 0}, // -1 is not 1
        {-0.111111, -0.111111, 1},
        {-12.0, 34.0, 1}, // zeros are shared whatever the sign
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommonDigitsInTwoNumbers(c.number1, c.number2), c.expected) << c.number1 << " and " << c.number2;
}

TEST(DigitRearrange, ConcatenationNumbers)
{
    struct Case {
        short number1;
        short number2;
        int expected;
    };
    const Case cases[] = {
        {12, 345, 12345},
        {12, 0, 12}, // 0 has no digits
        {-12, 5, -115},
        {12, -5, 115},
        {0, 5, 5},
        {0, 0, 0},
        {1, 10000, 110000},
        {21474, 32767, 2147432767},
        {21475, -32768, 2147467232}, // the product alone would not fit an int
        {-21474, -32768, -2147432768},
        {-21475, 32767, -2147467233},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConcatenationNumbers(c.number1, c.number2), c.expected) << c.number1 << " and " << c.number2;
}

// A result beyond the int range saturates.
TEST(DigitRearrange, ConcatenationBeyondTheIntRangeSaturates)
{
    EXPECT_EQ(ConcatenationNumbers(32767, 32767), INT_MAX);
    EXPECT_EQ(ConcatenationNumbers(21475, 32767), INT_MAX);
    EXPECT_EQ(ConcatenationNumbers(-32768, -32768), INT_MIN);
    EXPECT_EQ(ConcatenationNumbers(-32768, 32767), INT_MIN);
    EXPECT_EQ(ConcatenationNumbers(-21475, -32768), INT_MIN); // -2147532768
}

} // namespace
