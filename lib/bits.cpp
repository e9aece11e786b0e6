// Bits of a byte, multiplication in integer units of 10^-6 of factors scaled
// by float addition, and printing of int vectors and matrices.
#include "Lib.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "wide_arith.h"

unsigned short EvenBits(byte b) noexcept
{
    unsigned short even = 1;
    for (int bit = 0; bit < 8; ++bit) {
        even = static_cast<unsigned short>(even ^ (b & 1));
        b = static_cast<byte>(b >> 1);
    }
    return even;
}

// The ones of each pair of bits, then of each half, added in place: the
// same count as testing the eight bits one by one, without a call per bit.
unsigned short CountBits(byte b) noexcept
{
    const unsigned int pairs = b - ((b >> 1) & 0x55u);
    const unsigned int halves = (pairs & 0x33u) + ((pairs >> 2) & 0x33u);
    return static_cast<unsigned short>((halves + (halves >> 4)) & 0x0Fu);
}

namespace {

// Multiplies by 1000 in float: three times, the value plus nine copies of
// itself. Every addition rounds to single precision.
float ScaleByThousand(float value)
{
    for (int pass = 0; pass < 3; ++pass) {
        const float temp_number = value;
        for (int add = 0; add < 9; ++add)
            value = value + temp_number;
    }
    return value;
}

} // namespace

// The product is formed in integer units of 10^-6, exactly: the two scaled
// magnitudes multiplied as integers. A repeated float addition, number2 - 1
// copies of number1, gives the same product while it stays within 2^24, and
// drops units beyond it. The product is then added to the result in doubling
// chunks of the signed unit. A factor that is NaN or whose scaled magnitude
// does not fit its integer field (2^64 for the first, 2^32 for the second),
// or a product of 2^64 units or more, writes NaN.
void Multiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result) noexcept
{
    const float number1_float = ScaleByThousand(*ptr_number1);
    const float number2_float = ScaleByThousand(*ptr_number2);
    const float magnitude1 = std::fabs(number1_float);
    const float magnitude2 = std::fabs(number2_float);
    // A factor with no whole thousandth makes no units, so the product is 0
    // however large the other factor is.
    if ((magnitude1 < 1.0f && !std::isnan(magnitude2)) || (magnitude2 < 1.0f && !std::isnan(magnitude1))) {
        *ptr_result = 0;
        return;
    }
    if (!(magnitude1 < 0x1p64f) || !(magnitude2 < 0x1p32f)) {
        *ptr_result = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // 64 by 32 bits, in 64-bit halves, so that it is the same on 32-bit
    // targets.
    const wide_arith::Wide product = wide_arith::MultiplyWide(static_cast<std::uint64_t>(magnitude1),
                                                              static_cast<unsigned int>(magnitude2));
    if (product.high != 0) {
        *ptr_result = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    std::uint64_t number1 = product.low;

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

// "%hu" prints the low 16 bits as an unsigned number.
void PrintVector(const int *ptr_vec, const int *ptr_vec_end) noexcept
{
    for (; ptr_vec < ptr_vec_end; ++ptr_vec)
        std::printf("%hu, ", static_cast<unsigned short>(*ptr_vec));
}

// A last row shorter than col is printed as it is, and nothing is formed or
// read past ptr_mat_end. col 0 has no rows and prints nothing.
void PrintMatrix(const int *ptr_mat, const int *ptr_mat_end, unsigned short col) noexcept
{
    if (col == 0)
        return;
    while (ptr_mat < ptr_mat_end) {
        const std::ptrdiff_t left = ptr_mat_end - ptr_mat;
        const int *row_end = left < col ? ptr_mat_end : ptr_mat + col;
        PrintVector(ptr_mat, row_end);
        std::printf("\n");
        ptr_mat = row_end;
    }
}
