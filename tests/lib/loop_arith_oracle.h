// The subtraction walk of Divide and Module and the repeated additions of
// Multiply written as plain loops, one step per unit of the quotient or of the
// second scaled factor. The library takes these walks in bounded runs; the
// loops here are the oracle its results must match bit for bit. Call them
// only where they end: div > 0 with a quotient below 2^53, and factors whose
// scaled magnitudes and product fit their integer fields. The benchmarks time
// them beside the library's routines.
#ifndef TESTS_LIB_LOOP_ARITH_ORACLE_H
#define TESTS_LIB_LOOP_ARITH_ORACLE_H

#include <cmath>
#include <cstdint>

namespace oracle {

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

inline void Multiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
{
    float number1_float = *ptr_number1;
    float number2_float = *ptr_number2;
    float temp_number;
    for (int pass = 0; pass < 3; ++pass) {
        temp_number = number1_float;
        for (int add = 0; add < 9; ++add)
            number1_float = number1_float + temp_number;
    }
    std::uint64_t number1 = static_cast<std::uint64_t>(std::fabs(number1_float));
    for (int pass = 0; pass < 3; ++pass) {
        temp_number = number2_float;
        for (int add = 0; add < 9; ++add)
            number2_float = number2_float + temp_number;
    }
    const unsigned int number2 = static_cast<unsigned int>(std::fabs(number2_float));
    if (number2 == 0) {
        number1 = 0;
    } else {
        temp_number = static_cast<float>(number1);
        for (unsigned int add = 1; add < number2; ++add)
            number1 = static_cast<std::uint64_t>(static_cast<float>(number1) + temp_number);
    }
    double type_number_for_multiply = 1e-6;
    if ((number1_float < 0 && number2_float > 0) || (number1_float > 0 && number2_float < 0))
        type_number_for_multiply = -1e-6;
    *ptr_result = 0;
    double type_number_for_multiply_counter = type_number_for_multiply;
    std::uint64_t counter_loop1 = 1;
    while (number1 != 0) {
        type_number_for_multiply_counter *= 2;
        counter_loop1 *= 2;
        if (counter_loop1 > number1) {
            counter_loop1 = 1;
            type_number_for_multiply_counter = type_number_for_multiply;
        }
        *ptr_result += type_number_for_multiply_counter;
        number1 -= counter_loop1;
    }
}

} // namespace oracle

#endif // TESTS_LIB_LOOP_ARITH_ORACLE_H
