// Loop arithmetic on reals: powers by repeated multiplication, roots by
// bisection, primality by trial division, quotients by repeated subtraction
// and fractions by repeated addition. The results are those of the loops, to
// the last bit; where a loop as such would never end or would convert a real
// to an integer out of range, the routine stops early with the documented
// result instead.
#include "Lib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "int_range.h"
#include "step_runs.h"
#include "wide_arith.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// sign is -1 for pow >= 0 and +1 below: minus the sign factor (2p + 1) % 2,
// so the loop steps pow toward 0. The count is kept in an int because
// pow = -32768 has no positive short.
//
// Once a product has the magnitude of the one before, every later product
// has it too: rounding treats both signs alike, so |num * x| depends on |x|
// alone. From there each multiplication only sets the sign, flipping it when
// num is negative (zeros and infinities included), and the loop stops with
// the sign that the remaining multiplications would give. A NaN num gives its
// own NaN at the first multiplication and keeps it.
double Power(float num, short pow) noexcept
{
    const int sign = -((2 * pow + 1) % 2);
    const double factor = num;
    double new_num = 1.0;
    for (int count = pow; count != 0; count += sign) {
        const double next = factor * new_num;
        const bool settled = std::fabs(next) == std::fabs(new_num);
        new_num = next;
        if (std::isnan(next))
            break;
        if (settled) {
            const int remaining = (count < 0 ? -count : count) - 1;
            if (std::signbit(factor) && remaining % 2 == 1)
                new_num = -new_num;
            break;
        }
    }
    return sign == -1 ? new_num : 1.0 / new_num;
}

// The bisection runs on [0, number] for number >= 1 and on [0, 1] for
// 0 < number < 1, where the root lies above number. The test compares
// single-precision powers, and once the midpoint no longer differs from min
// in single precision the working number is replaced by the midpoint's
// power, which moves min there and satisfies the loop test: every call ends.
// Powers of finite floats are never NaN, so the test cannot stay unordered.
// A root below the smallest normal float (number < 2^(-126 root), that is
// frexp's exponent p <= -126 root) would be searched among subnormal floats,
// with fewer bits or none (1e-300 would give 2^-150 for its square root):
// number is scaled by 2^(root k) with k = -p / root, exactly, into
// [2^-root, 1), and the root found there is scaled back by 2^-k. A root
// of 2^128 or more, above the largest float (number >= 2^(128 root), that
// is p > 128 root), would be searched among floats that overflow, and the
// search would end near 3.4e38: number is scaled by 2^(-root k) with
// k = (p - 1) / root into [1, 2^root), and the root found there, in [1, 2),
// is scaled back by 2^k. Only roots 1 to 7 get there. A root between the
// largest float and 2^128 is found unscaled, within one float step of it.
double Sqrt(double number, short root) noexcept
{
    if (root <= 0 || std::isnan(number))
        return not_a_number;
    if (number < 0.0)
        return root % 2 == 1 ? -Sqrt(-number, root) : not_a_number;
    if (number > 0.0 && std::isfinite(number)) {
        int p = 0;
        const double fraction = std::frexp(number, &p);
        if (p <= -126 * root) {
            const int k = -p / root;
            return std::ldexp(Sqrt(std::ldexp(fraction, p + root * k), root), -k);
        }
        if (p > 128 * root) {
            const int k = (p - 1) / root;
            return std::ldexp(Sqrt(std::ldexp(fraction, p - root * k), root), k);
        }
    }
    // The power of min is kept from the step that moved min there.
    double max = number < 1.0 ? 1.0 : number;
    double min = 0.0;
    double power_of_min = Power(0.0f, root);
    while (power_of_min != number) {
        const double difference = (max - min) / 2.0;
        const double temp_min = min + difference;
        const double power_min = Power(static_cast<float>(temp_min), root);
        if (static_cast<float>(temp_min) == static_cast<float>(min))
            number = power_min;
        if (number >= power_min) {
            min = temp_min;
            power_of_min = power_min;
        }
        if (power_min > number)
            max = temp_min;
    }
    return min;
}

// The single-precision root from Sqrt is corrected to the exact integer
// square root in 64 bits, so the trial division covers every divisor up to
// the root for all 32-bit numbers. The first divisor settles the answer.
unsigned short PrimeNumber(int number) noexcept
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
int GetRest(double num, unsigned short count_digits) noexcept
{
    const short digits = count_digits > 9 ? 9 : static_cast<short>(count_digits);
    const int tens = static_cast<int>(Power(10.0f, digits));
    const double product = tens * num;
    if (int_range::FitsInt(product))
        return static_cast<int>(product) % tens;
    if (!std::isfinite(num))
        return 0;
    return static_cast<int>(tens * std::fmod(num, 1.0));
}

// The integer part must fit an int; a num beyond that (NaN and infinities
// included) has no such digits and gives NaN. Each sum is formed in double
// and stored back in single precision.
float ConvertBaseToDeciaml(float num, float base, unsigned short rest_size) noexcept
{
    if (!int_range::FitsInt(num))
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

double Sum(double number1, double number2) noexcept
{
    return number1 + number2;
}

namespace {

// The subtraction walk shared by Divide and Module: while temp >= div,
// temp = temp - div, counting the steps, as the plain loop in
// tests/lib/loop_arith_oracle.h does. Outside what it serves (div <= 0, a
// NaN) both results are NaN. When a step no longer changes temp the walk
// would never end: the quotient is then floored division of the whole number
// and the remainder fmod's. The walk is taken in runs of equal steps
// (step_runs.h); a walk that ends crosses at most about 55 stretches (a div
// below half the grid step would change nothing), so the cost is bounded
// whatever the quotient. The count is exact in 64 bits; the loop's double
// count stops at 2^53, where adding 1 no longer changes it.
struct Walk {
    double count;
    double rest;
};

Walk SubtractionWalk(double number, double div)
{
    // A number that is not at least div (a NaN on either side included) is
    // not reduced, as in the plain loop. Otherwise a div that is not positive
    // never brings temp_number below itself: each step leaves it at least div
    // for ever, save -inf taken from -inf, which gives NaN after one step.
    if (!(number >= div))
        return {0.0, number};
    if (div <= 0.0) {
        if (number == -infinity)
            return {1.0, not_a_number};
        return {not_a_number, not_a_number};
    }
    double temp_number = number;
    std::uint64_t count = 0;
    while (temp_number >= div) {
        if (std::isfinite(temp_number) && std::isfinite(div)) {
            step_runs::GridPoint<double> point = step_runs::ToGrid(temp_number);
            const step_runs::Step<double> step = step_runs::StepOf(point, div);
            const std::uint64_t run = step_runs::StepsDown(point.m, step_runs::StretchBottom(point), step);
            if (run > 0) {
                point.m -= run * step.size;
                count += run;
                temp_number = step_runs::FromGrid(point);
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
    constexpr std::uint64_t count_limit = std::uint64_t{1} << 53;
    return {count >= count_limit ? 0x1p53 : static_cast<double>(count), temp_number};
}

} // namespace

double Divide(double number, double div) noexcept
{
    return SubtractionWalk(number, div).count;
}

double Module(double number, double div) noexcept
{
    return SubtractionWalk(number, div).rest;
}

// The product of two 16-bit values always fits an int.
int Multiplication(short number1, short multiply) noexcept
{
    return multiply > 0 ? number1 * multiply : 0;
}

namespace {

struct Fraction {
    int denominator;
    short counter;
};

constexpr std::uint64_t no_solution = std::numeric_limits<std::uint64_t>::max();

// The smallest x >= 0 with lo <= (a * x) mod m <= hi, for 0 <= a < m and
// 0 <= lo <= hi < m, or no_solution. Either the first multiple of a at or past
// lo is at most hi, or the window holds no multiple of a: it is then shorter
// than a and lies strictly between two of them. a x mod m = a x - m y lies in
// the window when a x lies in [lo + m y, hi + m y]; these windows follow each
// other as y grows, so the first y that holds a multiple of a gives the first
// x. That is the first y with m y - a x in [-hi, -lo], that is
// (m mod a) y mod a in [a - hi mod a, a - lo mod a]: the same problem with
// (a, m) replaced by (m mod a, a), so the depth is that of Euclid's algorithm.
// The answer is below m, the product m y below 2^106.
std::uint64_t FirstInWindow(std::uint64_t a, std::uint64_t m, std::uint64_t lo, std::uint64_t hi)
{
    if (lo == 0)
        return 0;
    if (a == 0)
        return no_solution;
    const std::uint64_t first = (lo + a - 1) / a;
    if (a * first <= hi)
        return first;
    const std::uint64_t y = FirstInWindow(m % a, a, a - hi % a, a - lo % a);
    if (y == no_solution)
        return no_solution;
    // (m y + lo + a - 1) / a is below m, so the wide quotient fits 64 bits.
    const wide_arith::Wide product = wide_arith::MultiplyWide(m, y);
    return wide_arith::DivideWide(wide_arith::AddWide(wide_arith::AddWide(product, lo), a - 1), a);
}

// The addition walk of GetDenominator and GetCounter for number >= 0:
// temp_number = number, then one more copy while the wholeness test fails.
// A negative number walks as the mirror image of its magnitude, since the
// rounding of sums, truncation and the test are symmetric; only the range
// differs, ending at -32768 instead of 32767. The counter is kept as an int
// so that the mirrored walk can reach 32768.
//
// The stops: a sum whose single-precision value leaves the range can never
// pass (the sums only grow) and gives {0, 0}; so does a denominator that
// reaches INT_MAX, and at once a number below about 2^-31 (too_small), which
// cannot reach 1 within that many copies. Single precision rounds a sum into
// the range exactly when it is at most half a float step beyond the end
// (ties go to the even end), so the range test is one comparison in double.
//
// The plain loop in tests/lib/loop_arith_oracle.h takes one addition at a
// time; here the walk is taken in runs of equal steps (step_runs.h). For a
// sum T >= 1 with w = trunc(T) in [2^e, 2^(e+1)), float(T) == w exactly when
// T - w is at most half a float step, 2^(e-24) (a tie goes to w, whose float
// significand is even). In that binade T = m * u with u = 2^(e-52): the whole
// numbers are the multiples of U = 2^(52-e) grid steps, and the test passes
// when m mod U <= 2^28. Below 1 only 0 is whole, and float(T) == 0 needs
// T <= 2^-150, which no sum of too_small or more is: no sum there passes.
// The sums of a run are m + j s, s its step, and the first that can pass is
// the first j >= 1 with (m mod U + j s) mod U <= 2^28; as m mod U > 2^28
// (the test failed at j = 0), that is (s mod U) j mod U in
// [U - m mod U, U - m mod U + 2^28], which FirstInWindow finds. A run stops
// there, at the last sum inside the binade, or at the denominator INT_MAX.
// It may pass the end of the range at 32767 + 2^-10: sums beyond it are more
// than 2^-10 above 32767, so they fail the test too, and the next real sum
// leaves the range. Every sum the walk stops at goes through the literal
// test. Between 2^-31 and 2^16 lie 47 binades, each taking a few passes of
// the loop.
struct Whole {
    int denominator;
    int counter;
};

// highest: the largest sum that single precision rounds into the range.
Whole AdditionWalk(double number, double highest)
{
    constexpr double too_small = 0x1p-31 * (1.0 - 0x1p-20);
    constexpr int max_denominator = std::numeric_limits<int>::max();
    constexpr std::uint64_t tolerance = std::uint64_t{1} << 28;
    double temp_number = number;
    int denominator = 1;
    for (;;) {
        if (!(temp_number <= highest))
            return {0, 0};
        const int whole = static_cast<int>(temp_number);
        if (static_cast<float>(whole) == static_cast<float>(temp_number))
            return {denominator, whole};
        if (number < too_small)
            return {0, 0};

        // Here too_small <= number <= temp_number < 2^16: both are normal,
        // and number is at least 2^5 grid steps of temp_number's binade.
        step_runs::GridPoint<double> point = step_runs::ToGrid(temp_number);
        const step_runs::Step<double> step = step_runs::StepOf(point, number);
        std::uint64_t run = step_runs::StepsUp(point.m, step);
        if (run > 0) {
            run = std::min(run, static_cast<std::uint64_t>(max_denominator - denominator));
            std::uint64_t passes = no_solution;
            if (point.exponent >= 1023) {
                const std::uint64_t unit = std::uint64_t{1} << (1075 - point.exponent);
                const std::uint64_t offset = point.m & (unit - 1);
                passes = FirstInWindow(step.size & (unit - 1), unit, unit - offset, unit - offset + tolerance);
            }
            const std::uint64_t taken = std::min(run, passes);
            point.m += taken * step.size;
            denominator += static_cast<int>(taken);
            temp_number = step_runs::FromGrid(point);
            if (passes <= run)
                continue;
        }
        if (denominator == max_denominator)
            return {0, 0};
        ++denominator;
        temp_number += number;
    }
}

Fraction FractionWalk(double number)
{
    if (number < 0.0) {
        const Whole walk = AdditionWalk(-number, 32768.0 + 0x1p-9);
        return {walk.denominator, static_cast<short>(-walk.counter)};
    }
    const Whole walk = AdditionWalk(number, 32767.0 + 0x1p-10);
    return {walk.denominator, static_cast<short>(walk.counter)};
}

} // namespace

int GetDenominator(double number) noexcept
{
    return FractionWalk(number).denominator;
}

short GetCounter(double number) noexcept
{
    return FractionWalk(number).counter;
}

// Indexes move toward each other and never meet, so no element is paired
// with itself; the pair's sum is formed in double, exact for two ints.
unsigned short SumInArray(const int *array, unsigned int size, int sum) noexcept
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
