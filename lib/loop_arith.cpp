// Loop arithmetic on reals: powers by repeated multiplication, roots by
// bisection, primality by trial division, quotients by repeated subtraction
// and fractions by repeated addition. The results are those of the loops, to
// the last bit; where a loop as such would never end or would convert a real
// to an integer out of range, the routine stops early with the documented
// result instead.
#include "Lib.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// True when trunc(value) fits in an int, so static_cast<int> is defined.
bool FitsInt(double value)
{
    return value > -2147483649.0 && value < 2147483648.0;
}

} // namespace

// sign is -1 for pow >= 0 and +1 below: minus the sign factor (2p + 1) % 2,
// so the loop steps pow toward 0. The count is kept in an int because
// pow = -32768 has no positive short.
double Power(float num, short pow)
{
    const int sign = -((2 * pow + 1) % 2);
    double new_num = 1.0;
    for (int count = pow; count != 0; count += sign)
        new_num = static_cast<double>(num) * new_num;
    return sign == -1 ? new_num : 1.0 / new_num;
}

// The bisection runs on [0, number] for number >= 1 and on [0, 1] for
// 0 < number < 1, where the root lies above number. The test compares
// single-precision powers, and once the midpoint no longer differs from min
// in single precision the working number is replaced by the midpoint's
// power, which moves min there and satisfies the loop test: every call ends.
// Powers of finite floats are never NaN, so the test cannot stay unordered.
double Sqrt(double number, short root)
{
    if (root <= 0 || std::isnan(number))
        return kNaN;
    if (number < 0.0)
        return root % 2 == 1 ? -Sqrt(-number, root) : kNaN;
    double max = number < 1.0 ? 1.0 : number;
    double min = 0.0;
    while (Power(static_cast<float>(min), root) != number) {
        const double difference = (max - min) / 2.0;
        const double temp_min = min + difference;
        const double power_min = Power(static_cast<float>(temp_min), root);
        if (static_cast<float>(temp_min) == static_cast<float>(min))
            number = power_min;
        if (number >= power_min)
            min = temp_min;
        if (power_min > number)
            max = temp_min;
    }
    return min;
}

// The single-precision root from Sqrt is corrected to the exact integer
// square root in 64 bits, so the trial division covers every divisor up to
// the root for all 32-bit numbers. The first divisor settles the answer.
unsigned short PrimeNumber(int number)
{
    if (number < 2)
        return 1;
    const std::int64_t n = number;
    std::int64_t root = static_cast<std::int64_t>(Sqrt(static_cast<double>(number), 2));
    while (root * root > n)
        --root;
    while ((root + 1) * (root + 1) <= n)
        ++root;
    for (std::int64_t counter = 2; counter <= root; ++counter) {
        if (n % counter == 0)
            return 0;
    }
    return 1;
}

// At most nine digits fit an int, so count_digits counts as 9 above that.
// When num * 10^k leaves the int range the digits are taken from num's
// fractional part alone (fmod by 1 is exact), which is below 1 and so scales
// to fewer than k + 1 digits. NaN and infinities have no digits and give 0.
int GetRest(double num, unsigned short count_digits)
{
    const short digits = count_digits > 9 ? 9 : static_cast<short>(count_digits);
    const int tens = static_cast<int>(Power(10.0f, digits));
    const double product = tens * num;
    if (FitsInt(product))
        return static_cast<int>(product) % tens;
    if (!std::isfinite(num))
        return 0;
    return static_cast<int>(tens * std::fmod(num, 1.0));
}

// The integer part must fit an int; a num beyond that (NaN and infinities
// included) has no such digits and gives NaN. Each sum is formed in double
// and stored back in single precision.
float ConvertBaseToDeciaml(float num, float base, unsigned short rest_size)
{
    if (!(num >= -2147483648.0f && num < 2147483648.0f))
        return std::numeric_limits<float>::quiet_NaN();
    const unsigned short places = static_cast<unsigned short>(rest_size % 10);
    int temp_num = static_cast<int>(num);
    int rest = GetRest(static_cast<double>(num), places);
    float new_num = 0.0f;
    for (short pow = 0; temp_num != 0; ++pow, temp_num /= 10)
        new_num = static_cast<float>(new_num + (temp_num % 10) * Power(base, pow));
    float new_rest = 0.0f;
    for (short pow = static_cast<short>(-places); rest != 0; ++pow, rest /= 10)
        new_rest = static_cast<float>(new_rest + (rest % 10) * Power(base, pow));
    return new_num + new_rest;
}

double Sum(double number1, double number2)
{
    return number1 + number2;
}

namespace {

// The subtraction walk shared by Divide and Module: while temp >= div,
// temp = temp - div, counting the steps. Outside what it serves (div <= 0, a
// NaN) both results are NaN. When a step no longer changes temp the walk
// would never end: the quotient is then floored division of the whole number
// and the remainder fmod's.
//
// The walk is taken in runs rather than one subtraction at a time. In a
// stretch where the doubles are the multiples m * u of one grid step u
// (a binade [2^e, 2^(e+1)) with u = 2^(e-52), or everything below 2^-1021
// with u = 2^-1074), write div = D * u. While the exact difference stays in
// the stretch, the subtraction rounds m - D to the nearest integer, ties to
// even. With D = q + f: f < 1/2 steps m down by q, f > 1/2 by q + 1, and
// f = 1/2 makes the result even, which from an even m is a step of q (q even)
// or q + 1 (q odd) every time after, and an odd m reaches in one subtraction.
// So each step of the run moves m by the same s, and the run lasts while
// m - D is at least the stretch's bottom L; taking k steps at once is exact
// integer arithmetic on m. The step that leaves the stretch, the parity step
// of a tie and any step with s = 0 are real subtractions, as in the loop, and
// a real subtraction that changes nothing is the never-ending case. Each
// stretch takes a few passes and a walk that ends crosses at most about 55
// of them (a div below half the grid step would change nothing), so the cost
// is bounded whatever the quotient. The count is exact in 64 bits; the loop's
// double count stops at 2^53, where adding 1 no longer changes it.
struct Walk {
    double count;
    double rest;
};

constexpr std::uint64_t kMantissa = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;

// The biased exponent of a positive double, with the subnormals' 0 read as 1:
// both have the grid step 2^(exponent - 1075).
int GridExponent(std::uint64_t bits)
{
    const int biased = static_cast<int>(bits >> 52);
    return biased == 0 ? 1 : biased;
}

// The integer m with value = m * 2^(GridExponent - 1075).
std::uint64_t GridUnits(std::uint64_t bits)
{
    return (bits >> 52) == 0 ? bits : (bits & kMantissa) | kHidden;
}

Walk SubtractionWalk(double number, double div)
{
    if (std::isnan(number) || std::isnan(div) || div <= 0.0)
        return {kNaN, kNaN};
    double temp_number = number;
    std::uint64_t count = 0;
    while (temp_number >= div) {
        if (std::isfinite(temp_number) && std::isfinite(div)) {
            const std::uint64_t bits = std::bit_cast<std::uint64_t>(temp_number);
            const std::uint64_t div_bits = std::bit_cast<std::uint64_t>(div);
            const int exponent = GridExponent(bits);
            const int shift = exponent - GridExponent(div_bits); // >= 0 as div <= temp
            std::uint64_t m = GridUnits(bits);
            const std::uint64_t bottom = (bits >> 52) <= 1 ? 0 : kHidden;
            // div / u = q + f, and f compared with 1/2: below, at or above.
            const std::uint64_t div_units = GridUnits(div_bits);
            std::uint64_t q = 0;
            int half = -1;
            bool whole = false;
            if (shift == 0) {
                q = div_units;
                whole = true;
            } else if (shift < 54) {
                q = div_units >> shift;
                const std::uint64_t rest = div_units & ((std::uint64_t{1} << shift) - 1);
                const std::uint64_t halfway = std::uint64_t{1} << (shift - 1);
                half = rest < halfway ? -1 : rest == halfway ? 0 : 1;
                whole = rest == 0;
            }
            const std::uint64_t ceiling = whole ? q : q + 1;
            std::uint64_t step = half < 0 ? q : q + 1;
            if (half == 0)
                step = m % 2 == 1 ? 0 : (q % 2 == 0 ? q : q + 1);
            if (step > 0 && m - bottom >= ceiling) {
                const std::uint64_t run = (m - bottom - ceiling) / step + 1;
                m -= run * step;
                count += run;
                const std::uint64_t exponent_bits = static_cast<std::uint64_t>(exponent - 1) << 52;
                temp_number = std::bit_cast<double>(exponent_bits + m);
                if (!(temp_number >= div))
                    break;
            }
        }
        const double next = temp_number - div;
        if (next == temp_number)
            return {std::floor(number / div), std::fmod(number, div)};
        temp_number = next;
        ++count;
    }
    constexpr std::uint64_t kCountLimit = std::uint64_t{1} << 53;
    return {count >= kCountLimit ? 0x1p53 : static_cast<double>(count), temp_number};
}

} // namespace

double Divide(double number, double div)
{
    return SubtractionWalk(number, div).count;
}

double Module(double number, double div)
{
    return SubtractionWalk(number, div).rest;
}

// The product of two 16-bit values always fits an int.
int Multiplication(short number1, short multiply)
{
    return multiply > 0 ? number1 * multiply : 0;
}

namespace {

struct Fraction {
    int denominator;
    short counter;
};

// The wholeness test: the integer part, reduced to 16 bits, equals the sum in
// single precision. Only sums whose single-precision value lies in the 16-bit
// range can pass, and the sums grow in magnitude, so the walk stops once one
// leaves it (NaN and infinities never enter it). It stops as well before the
// denominator would overflow an int; a number below 2^-31 in magnitude
// cannot reach 1 within that many copies, so it stops at once. Without a
// whole sum the result is {0, 0}.
Fraction FractionWalk(double number)
{
    constexpr double kTooSmall = 0x1p-31 * (1.0 - 0x1p-20);
    double temp_number = number;
    int denominator = 1;
    for (;;) {
        const float single = static_cast<float>(temp_number);
        if (!(single >= -32768.0f && single <= 32767.0f))
            return {0, 0};
        const short whole = static_cast<short>(static_cast<int>(temp_number));
        if (static_cast<float>(whole) == single)
            return {denominator, whole};
        if (std::fabs(number) < kTooSmall || denominator == std::numeric_limits<int>::max())
            return {0, 0};
        ++denominator;
        temp_number += number;
    }
}

} // namespace

int GetDenominator(double number)
{
    return FractionWalk(number).denominator;
}

short GetCounter(double number)
{
    return FractionWalk(number).counter;
}

// Indexes move toward each other and never meet, so no element is paired
// with itself; the pair's sum is formed in double, exact for two ints.
unsigned short SumInArray(const int *array, unsigned int size, int sum)
{
    if (size == 0)
        return 0;
    unsigned short answer = 0;
    unsigned int count = 0;
    unsigned int temp_size = size - 1;
    while (count < temp_size && answer == 0) {
        const double temp_sum = static_cast<double>(array[count]) + array[temp_size];
        answer = temp_sum == sum ? 1 : 0;
        if (sum > temp_sum)
            ++count;
        if (temp_sum > sum)
            --temp_size;
    }
    return answer;
}
