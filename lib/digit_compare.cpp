// Digit comparison and counting. The comparisons' truth values come from
// integer arithmetic: 1 divided by an expression that is 1 when the condition
// holds and larger otherwise. Digits are peeled from the units up with / 10
// and % 10, so the digits of a negative number come out negative.
#include "Lib.h"

namespace {

// The sign factor of v: the remainder of the odd number 2v + 1 by 2 is +1 for
// v >= 0 and -1 for v < 0. Callers pass differences of two ints, so 2v + 1
// stays far inside 64 bits.
long long SignFactor(long long v)
{
    return (2 * v + 1) % 2;
}

} // namespace

// The difference of two ints can need 33 bits, so it is taken in 64 bits;
// the divisor |sub| + 1 is then 1 only for equal numbers and never 0.
unsigned short Equality(int number1, int number2) noexcept
{
    const long long sub = static_cast<long long>(number1) - number2;
    const long long answer = 1 / (SignFactor(sub) * sub + 1);
    return static_cast<unsigned short>(answer);
}

// With sub = a - b + 1, the divisor (s + 1) * sub + 1 is 1 when sub <= 0
// (that is b > a) and 2 * sub + 1 >= 3 otherwise.
unsigned short NumBBiggerThenNumA(int a, int b) noexcept
{
    const long long sub = static_cast<long long>(a) - b + 1;
    const long long answer = 1 / ((SignFactor(sub) + 1) * sub + 1);
    return static_cast<unsigned short>(answer);
}

unsigned short ChangeBool(unsigned short bool1) noexcept
{
    const unsigned short next = static_cast<unsigned short>(bool1 + 1);
    return static_cast<unsigned short>(next & 1u);
}

unsigned short CountDigits(int num) noexcept
{
    unsigned short count = 0;
    while (num != 0) {
        num /= 10;
        ++count;
    }
    return count;
}

// digit is compared as it is, so 10 or more never matches, and in a negative
// number only 0 can match.
unsigned short CountADigitInNumber(int number, unsigned short digit) noexcept
{
    int temp_num = number;
    unsigned short count = 0;
    while (temp_num != 0) {
        count = static_cast<unsigned short>(count + Equality(temp_num % 10, digit));
        temp_num /= 10;
    }
    return count;
}

// Divides location times even past the last digit; the result is then 0.
short GetDigit(int number, unsigned short location) noexcept
{
    int temp_num = number;
    for (unsigned short left = location; left != 0; --left)
        temp_num /= 10;
    return static_cast<short>(temp_num % 10);
}

// The walk follows the smaller value, so for non-negative numbers it covers
// the shorter one. Once the larger working value reaches 0 it still yields
// digit 0, which a zero digit of the smaller number then matches.
unsigned short CountOfIdenticalDigitsInSomeIndex(int number1, int number2) noexcept
{
    unsigned short count = 0;
    int temp_num1 = number1 < number2 ? number1 : number2;
    int temp_num2 = number1 < number2 ? number2 : number1;
    while (temp_num1 != 0) {
        count = static_cast<unsigned short>(count + Equality(temp_num1 % 10, temp_num2 % 10));
        temp_num1 /= 10;
        temp_num2 /= 10;
    }
    return count;
}

namespace {

// How often each digit 0 to 9 occurs in number, from the units up. A negative
// digit of a negative number is left out: held as unsigned short it would
// become 65536 + d and equal no digit.
struct DigitCounts {
    unsigned short of[10];
};

DigitCounts CountEachDigit(int number)
{
    DigitCounts counts{};
    for (int temp_num = number; temp_num != 0; temp_num /= 10) {
        const int digit = temp_num % 10;
        if (digit >= 0)
            ++counts.of[digit];
    }
    return counts;
}

} // namespace

// The pairs of equal digits, digit by digit value: with a negative operand
// only pairs of zeros count.
unsigned short CountOfIdenticalDigits(int number1, int number2) noexcept
{
    const DigitCounts counts1 = CountEachDigit(number1);
    const DigitCounts counts2 = CountEachDigit(number2);
    unsigned short count = 0;
    for (int digit = 0; digit < 10; ++digit)
        count = static_cast<unsigned short>(count + counts1.of[digit] * counts2.of[digit]);
    return count;
}

// A digit that occurs twice makes the answer 0; in a negative number only a
// repeated 0 is found, its other digits being left out as above.
unsigned short ForeignDigits(int number) noexcept
{
    unsigned int seen = 0;
    for (int temp_num = number; temp_num != 0; temp_num /= 10) {
        const int digit = temp_num % 10;
        if (digit < 0)
            continue;
        const unsigned int bit = 1u << digit;
        if ((seen & bit) != 0)
            return 0;
        seen |= bit;
    }
    return 1;
}

// Unsigned arithmetic: a mask longer than 32 bits wraps modulo 2^32.
unsigned int CreateMask(unsigned short size, unsigned short digit_of_mask) noexcept
{
    unsigned int mask = digit_of_mask;
    for (unsigned short counter = 1; counter < size; ++counter)
        mask = mask * 10u + digit_of_mask;
    return mask;
}

// The fit test is written as array1_size > array2_size - position so that it
// cannot wrap for any sizes, and no element past either size is read.
unsigned int SumOfTimesCharsArray1InCharsArray2(const char *array1, unsigned int array1_size,
                                                const char *array2, unsigned int array2_size) noexcept
{
    unsigned int count = 0;
    for (unsigned int count_loop_array2 = 0; count_loop_array2 < array2_size; ++count_loop_array2) {
        unsigned short is_in = 1;
        if (array1_size > array2_size - count_loop_array2) {
            is_in = 0;
        } else {
            for (unsigned int count_loop_array1 = 0; count_loop_array1 < array1_size && is_in != 0;
                 ++count_loop_array1) {
                is_in = static_cast<unsigned short>(
                    is_in * Equality(array1[count_loop_array1],
                                     array2[count_loop_array2 + count_loop_array1]));
            }
        }
        count += is_in;
    }
    return count;
}
