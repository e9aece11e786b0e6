// Power's multiplications and Sqrt's bisection as their definitions take
// them, every multiplication and every power recomputed; the subtraction walk
// of Divide and Module, the repeated additions of Multiply and the addition
// walk of GetDenominator and GetCounter written as plain loops, one step per
// unit of the quotient, of the second scaled factor or of the denominator. The library takes these walks in bounded runs; the
// loops here are the oracle its results must match bit for bit. Multiply's
// repeated additions are its former product, which the library still matches
// for products below 2^24 units; from there on it matches ExactMultiply.
// Call them only where they end: div > 0 with a quotient below 2^53, and
// factors whose scaled magnitudes and product fit their integer fields; the
// addition walk takes a budget of steps. The benchmarks time them beside the
// library's routines.
#ifndef TESTS_LIB_LOOP_ARITH_ORACLE_H
#define TESTS_LIB_LOOP_ARITH_ORACLE_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace oracle {

// |pow| multiplications of the widened float, then the reciprocal for a
// negative pow.
inline double Power(float num, short pow)
{
    const int sign = -((2 * pow + 1) % 2);
    double new_num = 1.0;
    for (int count = pow; count != 0; count += sign)
        new_num = static_cast<double>(num) * new_num;
    return sign == -1 ? new_num : 1.0 / new_num;
}

// The bisection with the power of min recomputed at every test, on the number
// scaled by a power of two where the root would leave the normal floats.
inline double Sqrt(double number, short root)
{
    if (root <= 0 || std::isnan(number))
        return std::numeric_limits<double>::quiet_NaN();
    if (number < 0.0)
        return root % 2 == 1 ? -Sqrt(-number, root) : std::numeric_limits<double>::quiet_NaN();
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

struct Walk {
    double count_high;
    double temp_number;
};

inline Walk SubtractionWalk(double number, double div)
{
    double temp_number = number;
    double count_high = 0.0;
    while (temp_number >= div) {
        temp_number = temp_number - div;
        count_high += 1.0;
    }
    return {count_high, temp_number};
}

// Multiply's steps, as the library once took them all: the factors scaled by
// 1000 in float additions, the product of the two magnitudes by repeated
// float addition (exact only while it stays within 2^24 units), and the
// product's units added up in doubling chunks of the signed unit.
inline float ScaleByThousand(float value)
{
    float temp_number;
    for (int pass = 0; pass < 3; ++pass) {
        temp_number = value;
        for (int add = 0; add < 9; ++add)
            value = value + temp_number;
    }
    return value;
}

inline std::uint64_t RepeatedSum(std::uint64_t number1, unsigned int number2)
{
    if (number2 == 0)
        return 0;
    const float temp_number = static_cast<float>(number1);
    for (unsigned int add = 1; add < number2; ++add)
        number1 = static_cast<std::uint64_t>(static_cast<float>(number1) + temp_number);
    return number1;
}

// A product of units added up as rounds of chunks: 2, 4, 8, ... units while
// the next chunk fits in what remains, then a single unit, and again from 2
// until nothing remains. Every chunk is the signed unit times a power of two,
// exact, and every addition rounds to double. The same sums as the library's
// doubling counter, written round by round.
inline double UnitsInDoublingChunks(std::uint64_t units, bool negative)
{
    const double unit = negative ? -1e-6 : 1e-6;
    double sum = 0;
    while (units != 0) {
        int power = 1;
        for (; power < 64 && (std::uint64_t{1} << power) <= units; ++power) {
            sum += std::ldexp(unit, power);
            units -= std::uint64_t{1} << power;
        }
        if (units == 0)
            break;
        sum += unit;
        units -= 1;
    }
    return sum;
}

// Whether the result is negative: one scaled factor below zero, the other
// above.
inline bool Negative(float number1_float, float number2_float)
{
    return (number1_float < 0 && number2_float > 0) || (number1_float > 0 && number2_float < 0);
}

// The scaled factors' magnitudes, truncated to their integer fields; fits
// tells whether they fit (below 2^64 and 2^32; NaN does not), and where they
// do not both are 0.
struct Scaled {
    float number1_float;
    float number2_float;
    std::uint64_t number1;
    unsigned int number2;
    bool fits;
};

inline Scaled Scale(const float *ptr_number1, const float *ptr_number2)
{
    const float number1_float = ScaleByThousand(*ptr_number1);
    const float number2_float = ScaleByThousand(*ptr_number2);
    const float magnitude1 = std::fabs(number1_float);
    const float magnitude2 = std::fabs(number2_float);
    if (!(magnitude1 < 0x1p64f) || !(magnitude2 < 0x1p32f))
        return {number1_float, number2_float, 0, 0, false};
    return {number1_float, number2_float, static_cast<std::uint64_t>(magnitude1),
            static_cast<unsigned int>(magnitude2), true};
}

// The product by number2 - 1 float additions, as the library formed it
// before: wrong by up to 1.3% once the sums pass 2^24 units.
inline void Multiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
{
    const Scaled scaled = Scale(ptr_number1, ptr_number2);
    *ptr_result = UnitsInDoublingChunks(RepeatedSum(scaled.number1, scaled.number2),
                                        Negative(scaled.number1_float, scaled.number2_float));
}

// The product of the two magnitudes, exact, or false when it is 2^64 or
// more.
inline bool ExactProduct(std::uint64_t number1, unsigned int number2, std::uint64_t *product)
{
    if (number2 != 0 && number1 > UINT64_MAX / number2)
        return false;
    *product = number1 * number2;
    return true;
}

// The same steps with the product formed exactly; for products below 2^64.
inline void ExactMultiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
{
    const Scaled scaled = Scale(ptr_number1, ptr_number2);
    std::uint64_t product = 0;
    ExactProduct(scaled.number1, scaled.number2, &product);
    *ptr_result = UnitsInDoublingChunks(product, Negative(scaled.number1_float, scaled.number2_float));
}

struct Fraction {
    int denominator;
    short counter;
};

// temp_number = number; while the integer part of temp_number, reduced to 16
// bits, differs from temp_number in single precision, one more copy of number
// is added. The library's stops give {0, 0}: a sum whose single-precision
// value leaves the 16-bit range (no later sum can pass, and its integer part
// could not be converted), or a denominator that reaches INT_MAX. Gives false
// when the walk has not ended within max_steps additions.
inline bool AdditionWalk(double number, long long max_steps, Fraction *result)
{
    double temp_number = number;
    int denominator = 1;
    for (long long steps = 0; steps <= max_steps; ++steps) {
        const float single = static_cast<float>(temp_number);
        if (!(single >= -32768.0f && single <= 32767.0f)) {
            *result = {0, 0};
            return true;
        }
        const short whole = static_cast<short>(static_cast<int>(temp_number));
        if (static_cast<float>(whole) == single) {
            *result = {denominator, whole};
            return true;
        }
        if (denominator == INT_MAX) {
            *result = {0, 0};
            return true;
        }
        ++denominator;
        temp_number += number;
    }
    return false;
}

} // namespace oracle

#endif // TESTS_LIB_LOOP_ARITH_ORACLE_H
