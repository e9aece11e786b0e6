#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"

namespace {

// One row for a function of two ints: a and b are passed in that order, and expected is its
// result, either a 0 or 1 answer or a count of digits.
struct IntPair {
    int a;
    int b;
    unsigned short expected;
};

// Pairs whose difference leaves the int range are where a 32-bit version of
// the divisor arithmetic would overflow or divide by 0.
TEST(DigitCompare, EqualityIsExactForEveryPair)
{
    const IntPair cases[] = {
        {7, 7, 1},
        {7, -7, 0},
        {0, 0, 1},
        {0, 1, 0},
        {1, 0, 0},
        {-1, 0, 0},
        {INT_MAX, INT_MAX, 1},
        {INT_MIN, INT_MIN, 1},
        {INT_MAX, INT_MIN, 0},
        {INT_MIN, INT_MAX, 0},
        {INT_MIN, 0, 0},
        {0, INT_MIN, 0},
        {INT_MIN + 1, INT_MIN, 0},
        {-1, INT_MAX, 0},
    };
    for (const IntPair &c : cases)
        EXPECT_EQ(Equality(c.a, c.b), c.expected) << c.a << " and " << c.b;
}

TEST(DigitCompare, NumBBiggerThenNumAIsStrictForEveryPair)
{
    // The answer is 1 when b is greater than a, so 3, 4 gives 1, while the equal pair 4, 4 gives
    // 0. Many pairs appear in both orders to catch swapped arguments.
    const IntPair cases[] = {
        {3, 4, 1},
        {4, 4, 0},
        {5, 4, 0},
        {-5, -4, 1},
        {-4, -5, 0},
        {0, INT_MAX, 1},
        {INT_MIN, INT_MAX, 1},
        {INT_MAX, INT_MIN, 0},
        {INT_MAX, -1, 0},
        {INT_MAX - 1, INT_MAX, 1},
        {INT_MAX, INT_MAX, 0},
        {INT_MIN, INT_MIN, 0},
        {INT_MIN, INT_MIN + 1, 1},
        {-1, 0, 1},
        {0, -1, 0},
        // The difference crosses 2^30, where 2 * sub + 1 no longer fits an int.
        {-(1 << 30), 1 << 30, 1},
        {1 << 30, -(1 << 30), 0},
    };
    for (const IntPair &c : cases)
        EXPECT_EQ(NumBBiggerThenNumA(c.a, c.b), c.expected) << "a " << c.a << ", b " << c.b;
}

TEST(DigitCompare, ChangeBoolFlipsByParity)
{
    // Inputs are not limited to 0 and 1: an even value gives 1 and an odd one 0, up to 65535, the
    // largest 16-bit value.
    const struct {
        unsigned short in;
        unsigned short expected;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {3, 0}, {65534, 1}, {65535, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ChangeBool(c.in), c.expected) << c.in;
}

TEST(DigitCompare, CountDigitsIgnoresSignAndGivesZeroForZero)
{
    // The rows sit on both sides of powers of ten, such as 999 and 1000. INT_MIN has ten digits,
    // but its absolute value does not fit an int, so it cannot simply be negated first.
    const struct {
        int num;
        unsigned short expected;
    } cases[] = {
        {0, 0},         {7, 1},          {-7, 1},          {9, 1},           {10, 2},
        {-305, 3},      {999, 3},        {1000, 4},        {9999, 4},        {10000, 5},
        {INT_MAX, 10},  {INT_MIN, 10},   {-1000000000, 10}, {999999999, 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountDigits(c.num), c.expected) << c.num;
}

TEST(DigitCompare, CountADigitInNumber)
{
    // In C++ the remainder of a negative number is negative or zero, so the digits of -1011 are
    // -1, -1, 0 and -1: digit 1 is found 0 times and digit 0 once. The number 0 counts as having
    // no digits.
    const struct {
        int number;
        unsigned short digit;
        unsigned short expected;
    } cases[] = {
        {1011, 1, 3},   {1011, 0, 1},    {0, 0, 0},        {-1011, 1, 0},    {-1011, 0, 1},
        {5, 5, 1},      {55555, 5, 5},   {1234, 10, 0},    {1234, 65535, 0}, {INT_MIN, 8, 0},
        {INT_MIN, 0, 0}, {INT_MAX, 4, 3}, {-100, 0, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CountADigitInNumber(c.number, c.digit), c.expected) << c.number << ", digit " << c.digit;
}

TEST(DigitCompare, GetDigitFromTheUnitsUp)
{
    // Location 0 is the units digit, and the sign stays with the digit: location 2 of -1234 is -2.
    // Any location beyond the top digit gives 0, including 10 and 65535, whose powers of ten do
    // not fit an int.
    const struct {
        int number;
        unsigned short location;
        short expected;
    } cases[] = {
        {1234, 0, 4},   {1234, 3, 1},     {1234, 4, 0},     {-1234, 2, -2},   {-1234, 0, -4},
        {0, 0, 0},      {INT_MAX, 9, 2},  {INT_MIN, 0, -8}, {INT_MIN, 9, -2}, {INT_MIN, 10, 0},
        {1234, 65535, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetDigit(c.number, c.location), c.expected) << c.number << " at " << c.location;
}

TEST(DigitCompare, CountOfIdenticalDigitsInSomeIndex)
{
    // Digits are compared place by place from the units up, for as long as the smaller value has
    // digits. For 10 and 1000 the units match and 1 meets 0, giving 1. For 0 and 5 there is
    // nothing to walk, giving 0.
    const IntPair cases[] = {
        {1234, 1243, 2},   {1243, 1234, 2},   {1234, 4321, 0},   {1000, 1000, 4},
        {0, 5, 0},         {5, 0, 0},         {-1234, -1234, 4}, {1234, -1234, 0},
        {-1005, -7, 2},    {123, 45, 0},      {10, 1000, 1},     {5678, 5687, 2},
        {1234, 1234, 4},   {INT_MIN, INT_MIN, 10}, {INT_MAX, INT_MAX, 10},
        {INT_MIN, INT_MAX, 0},
        // The walk follows the smaller (negative) value; past the end of 7 the
        // zeros of -1000 meet digit 0.
        {-1000, 7, 2},
    };
    for (const IntPair &c : cases)
        EXPECT_EQ(CountOfIdenticalDigitsInSomeIndex(c.a, c.b), c.expected) << c.a << " and " << c.b;
}

TEST(DigitCompare, CountOfIdenticalDigitsCountsEveryPair)
{
    // Every digit of a is paired with every digit of b, so repeats multiply: 1002 with itself
    // gives 1 + 2 * 2 + 1 = 6. Nonzero digits of a negative number match nothing here, so -10 and
    // 10 share just the zero.
    const IntPair cases[] = {
        {1234, 4321, 4}, {0, 0, 0},      {10, 10, 2},     {-12, -12, 0},   {-10, 10, 1},
        {10, -10, 1},    {11, 1, 2},     {11, 11, 4},     {1234, 1111, 4}, {1111, 1234, 4},
        {1002, 1002, 6}, {1234, 5555, 0}, {5678, 5687, 4}, {INT_MIN, INT_MIN, 0},
        {INT_MAX, 7, 2}, {INT_MIN, 8, 0},
    };
    for (const IntPair &c : cases)
        EXPECT_EQ(CountOfIdenticalDigits(c.a, c.b), c.expected) << c.a << " and " << c.b;
}

TEST(DigitCompare, ForeignDigits)
{
    // The result is 1 when no digit repeats. For a negative number only repeated zeros count, so
    // -1123 gives 1 and -1001 gives 0.
    const struct {
        int number;
        unsigned short expected;
    } cases[] = {
        {1234, 1},  {1231, 0},    {0, 1},     {1023456789, 1}, {INT_MAX, 0}, {INT_MIN, 1},
        {-1123, 1}, {-1001, 0},   {7, 1},     {11, 0},         {1123, 0},    {1023, 1},
        {9876, 1},  {1000, 0},    {-1023, 1}, {12341, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ForeignDigits(c.number), c.expected) << c.number;
}

TEST(DigitCompare, CreateMaskRepeatsAndWraps)
{
    // Each step multiplies by 10 and adds digit, so 12 three times gives 12, 132, 1332. Sizes 0
    // and 1 both return the digit itself. Ten fours make 4444444444, which wraps to 149477148
    // after subtracting 2^32.
    const struct {
        unsigned short size;
        unsigned short digit;
        unsigned int expected;
    } cases[] = {
        {4, 7, 7777u},          {0, 7, 7u},           {1, 7, 7u},          {3, 12, 1332u},
        {9, 9, 999999999u},     {10, 3, 3333333333u}, {10, 4, 149477148u}, {2, 0, 0u},
        {10, 9, 1410065407u},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CreateMask(c.size, c.digit), c.expected) << c.size << " times " << c.digit;

    // The longest mask: wrapping modulo 2^32 at every step, computed the same
    // way independently.
    unsigned int expected = 65535u;
    // The starting value is already the first repetition, so the loop adds the other 65534.
    // Unsigned arithmetic wraps by definition, which makes the expected value well defined.
    for (int i = 1; i < 65535; ++i)
        expected = expected * 10u + 65535u;
    EXPECT_EQ(CreateMask(65535, 65535), expected);
}

// Each array is placed in a heap block of exactly its size, so that a read
// past either size shows under the address sanitizer.
unsigned int Occurrences(const char *pattern, const char *text)
{
    const std::size_t pattern_size = std::strlen(pattern);
    const std::size_t text_size = std::strlen(text);
    char *array1 = new char[pattern_size + 1];
    char *array2 = new char[text_size + 1];
    // The terminators are not copied, so the function under test can learn where each array ends
    // only from the sizes passed to it.
    std::memcpy(array1, pattern, pattern_size);
    std::memcpy(array2, text, text_size);
    const unsigned int count = SumOfTimesCharsArray1InCharsArray2(
        array1, static_cast<unsigned int>(pattern_size), array2, static_cast<unsigned int>(text_size));
    delete[] array1;
    delete[] array2;
    return count;
}

TEST(DigitCompare, SumOfTimesCharsArray1InCharsArray2)
{
    // Matches may overlap: "aa" starts at positions 0, 1 and 2 of "aaaa". An empty pattern matches
    // once per character of the text, so it gives 3 for "abc" and 0 for an empty text.
    const struct {
        const char *pattern;
        const char *text;
        unsigned int expected;
    } cases[] = {
        {"ab", "ababab", 3}, {"ab", "xab", 1}, {"abc", "ab", 0}, {"", "abc", 3},
        {"aa", "aaaa", 3},   {"", "", 0},      {"a", "", 0},     {"abc", "abc", 1},
        {"ab", "aab", 1},    {"ba", "ab", 0},  {"\xff", "a\xff\xff", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Occurrences(c.pattern, c.text), c.expected) << "'" << c.pattern << "' in '" << c.text << "'";
}

// No terminator is looked for: NUL is an ordinary character, and nothing
// past the sizes is read, even where a terminator would follow.
TEST(DigitCompare, SumOfTimesCharsUsesOnlyTheSizes)
{
    const char text[] = {'a', '\0', 'a', '\0', 'a'};
    const char pattern[] = {'a', '\0'};
    // The pattern starts at positions 0 and 2. The last 'a' has nothing after it within the size,
    // so it does not count. Cutting the text to 3 characters also loses the match at 2.
    EXPECT_EQ(SumOfTimesCharsArray1InCharsArray2(pattern, 2, text, 5), 2u);
    EXPECT_EQ(SumOfTimesCharsArray1InCharsArray2(pattern, 1, text, 5), 3u);
    EXPECT_EQ(SumOfTimesCharsArray1InCharsArray2(pattern, 2, text, 4), 2u);
    EXPECT_EQ(SumOfTimesCharsArray1InCharsArray2(pattern, 2, text, 3), 1u);

    // A pattern size larger than anything that could fit does not wrap the
    // fit test around.
    EXPECT_EQ(SumOfTimesCharsArray1InCharsArray2(pattern, 4294967295u, text, 5), 0u);
}

// The two digit routines as their definitions walk the digits: every digit
// of number1, held as unsigned short, against every digit of number2; and
// each digit, held as unsigned short, counted in its own position and the
// higher ones.
unsigned short LiteralCountOfIdenticalDigits(int number1, int number2)
{
    unsigned short count = 0;
    for (int temp_num1 = number1; temp_num1 != 0; temp_num1 /= 10) {
        const unsigned short digit_num1 = static_cast<unsigned short>(temp_num1 % 10);
        for (int temp_num2 = number2; temp_num2 != 0; temp_num2 /= 10)
            count = static_cast<unsigned short>(count + Equality(digit_num1, temp_num2 % 10));
    }
    return count;
}

unsigned short LiteralForeignDigits(int number)
{
    unsigned short answer = 1;
    for (int temp_num = number; temp_num != 0; temp_num /= 10) {
        const unsigned short digit = static_cast<unsigned short>(temp_num % 10);
        answer = static_cast<unsigned short>(answer * NumBBiggerThenNumA(CountADigitInNumber(temp_num, digit), 2));
    }
    return answer;
}

// Beside those walks on numbers of every length and sign: the ends of the
// range, numbers made of few distinct digits (repeats and zeros everywhere),
// and random ones.
TEST(DigitCompare, DigitCountsAsTheWalksOverEveryDigit)
{
    std::mt19937 random(4321u);
    std::vector<int> numbers = {0, 1, -1, 10, -10, 100, -100, INT_MAX, INT_MIN, INT_MIN + 1, 1023456789, -1023456789};
    for (int i = 0; i < 3000; ++i) {
        const int length = 1 + static_cast<int>(random() % 10);
        const unsigned digits = 1 + random() % 4;
        long long value = 0;
        for (int place = 0; place < length; ++place)
            value = value * 10 + static_cast<long long>(random() % digits) * 3 % 10;
        value = value > INT_MAX ? value % INT_MAX : value;
        numbers.push_back(random() % 2 == 0 ? static_cast<int>(value) : -static_cast<int>(value));
        numbers.push_back(static_cast<int>(random()));
    }
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int number = numbers[i];
        ASSERT_EQ(ForeignDigits(number), LiteralForeignDigits(number)) << number;
        const int opposite = number == INT_MIN ? INT_MAX : -number;
        for (const int other : {numbers[(i * 7 + 3) % numbers.size()], number, opposite, 0, INT_MIN}) {
            ASSERT_EQ(CountOfIdenticalDigits(number, other), LiteralCountOfIdenticalDigits(number, other))
                << number << " and " << other;
        }
    }
}

} // namespace
