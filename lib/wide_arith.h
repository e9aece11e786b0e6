// 128-bit unsigned products and quotients from 64-bit arithmetic alone, so
// that they are the same on every target, with or without a native 128-bit
// type.
#ifndef LIB_WIDE_ARITH_H
#define LIB_WIDE_ARITH_H

#include <bit>
#include <cstdint>

namespace wide_arith {

// A 128-bit unsigned value as two 64-bit halves.
struct Wide {
    std::uint64_t high;
    std::uint64_t low;
};

constexpr std::uint64_t low32 = 0xFFFFFFFFu;

// The full product of two 64-bit values, from four 32-bit partial products.
// The middle sum is below 3 * 2^32, so nothing is lost.
inline Wide MultiplyWide(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & low32;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & low32;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t middle = (p00 >> 32) + (p01 & low32) + (p10 & low32);
    return {a1 * b1 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & low32)};
}

inline Wide AddWide(Wide value, std::uint64_t addend)
{
    const std::uint64_t low = value.low + addend;
    return {value.high + (low < addend ? 1 : 0), low};
}

// floor(value / d) for value.high < d, so that the quotient fits 64 bits:
// schoolbook division by the normalised d in two 32-bit digits, each digit
// estimated from d's top half and corrected at most twice.
inline std::uint64_t DivideWide(Wide value, std::uint64_t d)
{
    if (value.high == 0)
        return value.low / d;
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    const int s = std::countl_zero(d);
    d <<= s;
    const std::uint64_t d1 = d >> 32;
    const std::uint64_t d0 = d & low32;
    const std::uint64_t top = s == 0 ? value.high : (value.high << s) | (value.low >> (64 - s));
    const std::uint64_t bottom = value.low << s;
    const std::uint64_t n1 = bottom >> 32;
    const std::uint64_t n0 = bottom & low32;

    std::uint64_t q1 = top / d1;
    std::uint64_t rest = top - q1 * d1;
    while (q1 >= base || q1 * d0 > base * rest + n1) {
        --q1;
        rest += d1;
        if (rest >= base)
            break;
    }
    // The partial remainder is below d; the wrap-around of the 64-bit
    // arithmetic cancels out.
    const std::uint64_t middle = top * base + n1 - q1 * d;
    std::uint64_t q0 = middle / d1;
    rest = middle - q0 * d1;
    while (q0 >= base || q0 * d0 > base * rest + n0) {
        --q0;
        rest += d1;
        if (rest >= base)
            break;
    }
    return q1 * base + q0;
}

} // namespace wide_arith

#endif // LIB_WIDE_ARITH_H
