// Loop arithmetic on reals: powers by repeated multiplication, roots by
// bisection, primality by trial division, quotients by repeated subtraction
// and fractions by repeated addition. The results are those of the loops, to
// the last bit; where a loop as such would never end or would convert a real
// to an integer out of range, the routine stops early with the documented
// result instead.
#include "Lib.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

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
// A root below the smallest normal float (number < 2^(-126 root), that is
// frexp's exponent p <= -126 root) would be searched among subnormal floats,
// with fewer bits or none (1e-300 would give 2^-150 for its square root):
// number is scaled by 2^(root k) with k = -p / root, exactly, into
// [2^-root, 1), and the root found there is scaled back by 2^-k. A root
// above the largest float cannot be found: the search ends near 3.4e38.
double Sqrt(double number, short root)
{
    if (root <= 0 || std::isnan(number))
        return kNaN;
    if (number < 0.0)
        return root % 2 == 1 ? -Sqrt(-number, root) : kNaN;
    if (number > 0.0 && number < 1.0) {
        int p = 0;
        const double fraction = std::frexp(number, &p);
        if (p <= -126 * root) {
            const int k = -p / root;
            return std::ldexp(Sqrt(std::ldexp(fraction, p + root * k), root), -k);
        }
    }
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
    // A number that is not at least div (a NaN on either side included) is
    // not reduced, as in the plain loop. Otherwise a div that is not positive
    // never brings temp_number below itself: each step leaves it at least div
    // for ever, save -inf taken from -inf, which gives NaN after one step.
    if (!(number >= div))
        return {0.0, number};
    if (div <= 0.0) {
        if (number == -kInf)
            return {1.0, kNaN};
        return {kNaN, kNaN};
    }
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

constexpr std::uint64_t kNoSolution = std::numeric_limits<std::uint64_t>::max();

// A 128-bit unsigned value as two 64-bit halves, built from 64-bit
// arithmetic alone so that it is the same on every target, with or without
// a native 128-bit type.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;

// The full product of two 64-bit values, from four 32-bit partial products.
// The middle sum is below 3 * 2^32, so nothing is lost.
Wide MultiplyWide(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & kLow32;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & kLow32;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t middle = (p00 >> 32) + (p01 & kLow32) + (p10 & kLow32);
    return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & kLow32)};
}

Wide AddWide(Wide value, std::uint64_t addend)
{
    const std::uint64_t low = value.low + addend;
    return {value.high + (low < addend ? 1 : 0), low};
}

// floor(value / d) for value.high < d, so that the quotient fits 64 bits:
// schoolbook division by the normalised d in two 32-bit digits, each digit
// estimated from d's top half and corrected at most twice.
std::uint64_t DivideWide(Wide value, std::uint64_t d)
{
    constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
    const int s = std::countl_zero(d);
    d <<= s;
    const std::uint64_t d1 = d >> 32;
    const std::uint64_t d0 = d & kLow32;
    const std::uint64_t top = s == 0 ? value.high : (value.high << s) | (value.low >> (64 - s));
    const std::uint64_t bottom = value.low << s;
    const std::uint64_t n1 = bottom >> 32;
    const std::uint64_t n0 = bottom & kLow32;

    std::uint64_t q1 = top / d1;
    std::uint64_t rest = top - q1 * d1;
    while (q1 >= kBase || q1 * d0 > kBase * rest + n1) {
        --q1;
        rest += d1;
        if (rest >= kBase)
            break;
    }
    // The partial remainder is below d; the wrap-around of the 64-bit
    // arithmetic cancels out.
    const std::uint64_t middle = top * kBase + n1 - q1 * d;
    std::uint64_t q0 = middle / d1;
    rest = middle - q0 * d1;
    while (q0 >= kBase || q0 * d0 > kBase * rest + n0) {
        --q0;
        rest += d1;
        if (rest >= kBase)
            break;
    }
    return q1 * kBase + q0;
}

// The smallest x >= 0 with lo <= (a * x) mod m <= hi, for 0 <= a < m and
// 0 <= lo <= hi < m, or kNoSolution. Either the first multiple of a at or past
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
        return kNoSolution;
    const std::uint64_t first = (lo + a - 1) / a;
    if (a * first <= hi)
        return first;
    const std::uint64_t y = FirstInWindow(m % a, a, a - hi % a, a - lo % a);
    if (y == kNoSolution)
        return kNoSolution;
    // (m y + lo + a - 1) / a is below m, so the wide quotient fits 64 bits.
    return DivideWide(AddWide(AddWide(MultiplyWide(m, y), lo), a - 1), a);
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
// reaches INT_MAX, and at once a number below about 2^-31 (kTooSmall), which
// cannot reach 1 within that many copies. Single precision rounds a sum into
// the range exactly when it is at most half a float step beyond the end
// (ties go to the even end), so the range test is one comparison in double.
//
// The walk is taken in runs, as the subtraction walk of Divide is. For a sum
// T >= 1 with w = trunc(T) in [2^e, 2^(e+1)), float(T) == w exactly when
// T - w is at most half a float step, 2^(e-24) (a tie goes to w, whose float
// significand is even). In that binade T = m * u with u = 2^(e-52): the
// whole numbers are the multiples of U = 2^(52-e) grid steps, and the test
// passes when m mod U <= 2^28. Below 1 only 0 is whole, and float(T) == 0
// needs T <= 2^-150, which no sum of kTooSmall or more is: no sum there
// passes. Inside a binade every addition moves m by the same s (number / u
// rounded to the nearest integer; at a tie, rounding to even makes the step
// constant from an even m on, and an odd m takes one real addition first).
// So the sums of a run are m + j s, and the first that can pass is the first
// j >= 1 with (m mod U + j s) mod U <= 2^28; as m mod U > 2^28 (the test
// failed at j = 0), that is (s mod U) j mod U in
// [U - m mod U, U - m mod U + 2^28], which FirstInWindow finds. A run stops
// there, at the last sum inside the binade, or at the denominator INT_MAX.
// It may pass the end of the range at 32767 + 2^-10: sums beyond it are more
// than 2^-10 above 32767, so they fail the test too, and the next real sum
// leaves the range. The addition that leaves a binade is a real one, and
// every sum the walk stops at goes through the literal test. Between 2^-31
// and 2^16 lie 47 binades, each taking a few passes of the loop.
struct Whole {
    int denominator;
    int counter;
};

// highest: the largest sum that single precision rounds into the range.
Whole AdditionWalk(double number, double highest)
{
    constexpr double kTooSmall = 0x1p-31 * (1.0 - 0x1p-20);
    constexpr int kMaxDenominator = std::numeric_limits<int>::max();
    constexpr std::uint64_t kGridTop = (std::uint64_t{1} << 53) - 1;
    constexpr std::uint64_t kTolerance = std::uint64_t{1} << 28;
    double temp_number = number;
    int denominator = 1;
    for (;;) {
        if (!(temp_number <= highest))
            return {0, 0};
        const int whole = static_cast<int>(temp_number);
        if (static_cast<float>(whole) == static_cast<float>(temp_number))
            return {denominator, whole};
        if (number < kTooSmall)
            return {0, 0};

        // Here kTooSmall <= number <= temp_number < 2^16: both are normal,
        // and number is at least 2^5 grid steps of temp_number's binade.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(temp_number);
        const int exponent = GridExponent(bits);
        const int shift = exponent - GridExponent(std::bit_cast<std::uint64_t>(number));
        std::uint64_t m = GridUnits(bits);
        const std::uint64_t units = GridUnits(std::bit_cast<std::uint64_t>(number));
        const std::uint64_t q = units >> shift;
        const std::uint64_t rest = shift == 0 ? 0 : units & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t halfway = shift == 0 ? 1 : std::uint64_t{1} << (shift - 1);
        const std::uint64_t ceiling = rest == 0 ? q : q + 1;
        std::uint64_t step = rest < halfway ? q : q + 1;
        if (rest == halfway)
            step = m % 2 == 1 ? 0 : (q % 2 == 0 ? q : q + 1);
        if (step > 0 && m + ceiling <= kGridTop) {
            std::uint64_t run = (kGridTop - ceiling - m) / step + 1;
            run = std::min(run, static_cast<std::uint64_t>(kMaxDenominator - denominator));
            std::uint64_t passes = kNoSolution;
            if (exponent >= 1023) {
                const std::uint64_t unit = std::uint64_t{1} << (1075 - exponent);
                const std::uint64_t offset = m & (unit - 1);
                passes = FirstInWindow(step & (unit - 1), unit, unit - offset, unit - offset + kTolerance);
            }
            const std::uint64_t taken = std::min(run, passes);
            m += taken * step;
            denominator += static_cast<int>(taken);
            temp_number = std::bit_cast<double>((static_cast<std::uint64_t>(exponent - 1) << 52) + m);
            if (passes <= run)
                continue;
        }
        if (denominator == kMaxDenominator)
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
