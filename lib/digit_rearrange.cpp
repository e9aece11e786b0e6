// Digit rearrangement and digit sums: numbers are taken apart from the units
// digit up (remainder and quotient by 10, both truncating toward zero), so a
// negative number yields negative digits and every result for -n is the
// negation of the one for n. The value 0 has no digits.
#include "Lib.h"

#include <climits>

#include "int_range.h"

namespace {

enum class Keep { all, odd, even };

bool Kept(int digit, Keep keep)
{
    if (keep == Keep::all)
        return true;
    return (EvenNumber(digit) == 1) == (keep == Keep::even);
}

int ClampToInt(long long value)
{
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// The units digit is read first and becomes the most significant digit of the
// result, so the kept digits come out reversed and a kept 0 read first
// vanishes as a leading zero. At most ten digits are kept, so the 64-bit
// accumulator cannot overflow; a reversal beyond the int range saturates.
int Rebuild(int num, Keep keep)
{
    long long new_num = 0;
    for (int temp = num; temp != 0; temp /= 10) {
        const short digit = static_cast<short>(temp % 10);
        if (Kept(digit, keep))
            new_num = new_num * 10 + digit;
    }
    return ClampToInt(new_num);
}

// The real times Power(10, 6), truncated toward zero: six decimals take part
// in the digits. A product that does not fit an int (beyond about +-2147.48,
// an infinity or NaN) is never converted and gives 0, the value without
// digits.
int ScaledValue(double number)
{
    const double product = number * Power(10, 6);
    if (!int_range::FitsInt(product))
        return 0;
    return static_cast<int>(product);
}

// The sum of the kept digits of the scaled value. Summing the digits directly
// equals filtering them into a number and summing that number's digits, and
// it stays right where the filtered number would leave the scaling range.
int SumScaledDigits(double number, Keep keep)
{
    int sum = 0;
    for (int new_num = ScaledValue(number); new_num != 0; new_num /= 10) {
        const int digit = new_num % 10;
        if (Kept(digit, keep))
            sum += digit;
    }
    return sum;
}

} // namespace

// Parity is the lowest bit, so -3 is odd and -4 even, like 3 and 4.
unsigned short EvenNumber(int num) noexcept
{
    return static_cast<unsigned short>((num & 1) == 0 ? 1 : 0);
}

int OppositeNumber(int num) noexcept
{
    return Rebuild(num, Keep::all);
}

int OddDigitsInNumber(int num) noexcept
{
    return Rebuild(num, Keep::odd);
}

int EvenDigitsInNumber(int num) noexcept
{
    return Rebuild(num, Keep::even);
}

// The even digits of num in their own order plus its odd digits in their own
// order, trailing zeros of num dropped (reversing num would turn them into
// leading zeros). Building both numbers in place from the units digit, instead
// of reversing num and reversing again, stays exact where the reversal of num
// would not fit an int. The result always fits: when both parts have digits,
// each has at most nine; when one is empty, the other is at most |num|.
int SumOfNumberWithPositiveDigitsAndNumberWithNegativeDigits(int num) noexcept
{
    int temp = num;
    while (temp != 0 && temp % 10 == 0)
        temp /= 10;
    long long even_part = 0;
    long long odd_part = 0;
    long long even_place = 1;
    long long odd_place = 1;
    for (; temp != 0; temp /= 10) {
        const int digit = temp % 10;
        if (EvenNumber(digit) == 1) {
            even_part += digit * even_place;
            even_place *= 10;
        } else {
            odd_part += digit * odd_place;
            odd_place *= 10;
        }
    }
    return static_cast<int>(even_part + odd_part);
}

int SumOfDigitsNumber(double number) noexcept
{
    return SumScaledDigits(number, Keep::all);
}

int SumEvenDigits(double number) noexcept
{
    return SumScaledDigits(number, Keep::even);
}

int SumOddDigits(double number) noexcept
{
    return SumScaledDigits(number, Keep::odd);
}

// Every digit of the first scaled value is looked for among all the digits of
// the second; digits compare as signed remainders.
unsigned short CommonDigitsInTwoNumbers(double number1, double number2) noexcept
{
    const int new_number2 = ScaledValue(number2);
    for (int new_number1 = ScaledValue(number1); new_number1 != 0; new_number1 /= 10) {
        const int num1_digit = new_number1 % 10;
        for (int temp = new_number2; temp != 0; temp /= 10) {
            if (temp % 10 == num1_digit)
                return 1;
        }
    }
    return 0;
}

// The signed remainder is compared with digit widened to int, so a negative
// number's digits never equal a digit other than 0, and 10 or more is never
// found. The zeros the scaling appends are digits too.
unsigned short DigitInNumber(double number, unsigned short digit) noexcept
{
    for (int new_num = ScaledValue(number); new_num != 0; new_num /= 10) {
        if (new_num % 10 == static_cast<int>(digit))
            return 1;
    }
    return 0;
}

// number1 * 10^k + number2, k the digit count of number2 (0 has none, so 12
// and 0 give 12). The product of two 16-bit values and a power of ten up to
// 10^5 is exact in double, and so is adding number2; a result beyond the int
// range saturates.
int ConcatenationNumbers(short number1, short number2) noexcept
{
    const short k = static_cast<short>(CountDigits(number2));
    const double joined = static_cast<double>(number1) * Power(10, k) + number2;
    return ClampToInt(static_cast<long long>(joined));
}
