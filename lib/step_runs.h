// Runs of equal steps: a walk that adds a positive operand to a value, or
// subtracts it, over and over, rounding every result to the format, taken
// many operations at a time where each of them is known to move the value by
// the same amount. The subtraction walk of Divide and Module and the addition
// walk of GetDenominator and GetCounter take their runs here; the plain loops
// they must match, one operation per step, are in
// tests/lib/loop_arith_oracle.h.
//
// Why a run is exact. In a stretch where the values are the multiples m * u
// of one grid step u (a binade [2^e, 2^(e+1)) of a format with p-bit
// significands, u = 2^(e-p+1) and m in [2^(p-1), 2^p); or, going down,
// everything below the top of the lowest normal binade, u the smallest
// subnormal and m from 0), write the operand as D = q + f grid steps, q whole
// and 0 <= f < 1. While the exact result m + D or m - D stays in the stretch,
// the operation rounds it to the nearest whole number of grid steps, ties to
// even: f < 1/2 moves m by q, f > 1/2 by q + 1, and at f = 1/2 the result is
// even, which from an even m is a move of q (q even) or q + 1 (q odd) every
// time after, while an odd m becomes even in one operation. So every
// operation of a run moves m by the same s, and the run lasts while the
// exact result stays in the stretch: m - ceil(D) at least the stretch's
// bottom going down, m + ceil(D) at most 2^p - 1 going up. Taking k
// operations at once is then exact integer arithmetic on m. The operation
// that leaves the stretch, the parity step of a tie and an operation that
// moves m by 0 (an operand of at most half a grid step) are left to the
// caller as real floating-point operations. Each stretch takes a few passes;
// a walk crosses at most about p + 2 of them before the operand is below half
// a grid step and changes nothing, so the cost is bounded whatever the count.
#ifndef LIB_STEP_RUNS_H
#define LIB_STEP_RUNS_H

#include <bit>
#include <cstdint>

namespace step_runs {

template <typename Real>
struct Format;

template <>
struct Format<double> {
    using Bits = std::uint64_t;
    static constexpr int fraction_bits = 52;
};

template <>
struct Format<float> {
    using Bits = std::uint32_t;
    static constexpr int fraction_bits = 23;
};

template <typename Real>
using Bits = typename Format<Real>::Bits;

template <typename Real>
constexpr Bits<Real> hidden_bit = Bits<Real>{1} << Format<Real>::fraction_bits;

// The top of a binade in grid steps: 2^p - 1.
template <typename Real>
constexpr Bits<Real> largest_mantissa = 2 * hidden_bit<Real> - 1;

// A finite value >= 0 as m grid steps of 2^(exponent - bias - fraction bits),
// exponent the biased one with the subnormals' 0 read as 1: both have the
// same grid step.
template <typename Real>
struct GridPoint {
    int exponent;
    Bits<Real> m;
};

template <typename Real>
GridPoint<Real> ToGrid(Real value)
{
    const Bits<Real> bits = std::bit_cast<Bits<Real>>(value);
    const int biased = static_cast<int>(bits >> Format<Real>::fraction_bits);
    if (biased == 0)
        return {1, bits};
    return {biased, (bits & (hidden_bit<Real> - 1)) | hidden_bit<Real>};
}

// m may reach 2^p, the bottom of the next binade: the encoding carries over.
template <typename Real>
Real FromGrid(GridPoint<Real> point)
{
    const Bits<Real> exponent_bits = static_cast<Bits<Real>>(point.exponent - 1) << Format<Real>::fraction_bits;
    return std::bit_cast<Real>(exponent_bits + point.m);
}

// The bottom of the stretch that goes down from point: its binade's, or 0
// below the top of the lowest normal binade.
template <typename Real>
Bits<Real> StretchBottom(GridPoint<Real> point)
{
    return point.exponent == 1 ? 0 : hidden_bit<Real>;
}

// size: how far each operation of a run moves m, 0 where no run can be
// taken; ceiling: ceil(D), the operand in whole grid steps rounded up.
template <typename Real>
struct Step {
    Bits<Real> size;
    Bits<Real> ceiling;
};

// The step of point's stretch for a positive operand that is at most
// point's value.
template <typename Real>
Step<Real> StepOf(GridPoint<Real> point, Real operand)
{
    using Unsigned = Bits<Real>;
    const GridPoint<Real> grid = ToGrid(operand);
    const int shift = point.exponent - grid.exponent;
    if (shift == 0)
        return {grid.m, grid.m};
    // Below half a grid step: nothing moves.
    if (shift > Format<Real>::fraction_bits + 1)
        return {0, 1};
    const Unsigned q = grid.m >> shift;
    const Unsigned rest = grid.m & ((Unsigned{1} << shift) - 1);
    const Unsigned halfway = Unsigned{1} << (shift - 1);
    const Unsigned ceiling = rest == 0 ? q : q + 1;
    if (rest < halfway)
        return {q, ceiling};
    if (rest > halfway)
        return {q + 1, ceiling};
    if (point.m % 2 == 1)
        return {0, ceiling};
    return {q % 2 == 0 ? q : q + 1, ceiling};
}

// The operations of the run down from m whose exact results stay at or above
// bottom, or 0 when there are none.
template <typename Real>
Bits<Real> StepsDown(Bits<Real> m, Bits<Real> bottom, Step<Real> step)
{
    if (step.size == 0 || m - bottom < step.ceiling)
        return 0;
    return (m - bottom - step.ceiling) / step.size + 1;
}

// The operations of the run up from m whose exact results stay at or below
// the binade's top, or 0 when there are none.
template <typename Real>
Bits<Real> StepsUp(Bits<Real> m, Step<Real> step)
{
    if (step.size == 0 || m + step.ceiling > largest_mantissa<Real>)
        return 0;
    return (largest_mantissa<Real> - step.ceiling - m) / step.size + 1;
}

} // namespace step_runs

#endif // LIB_STEP_RUNS_H
