// Divide, Module and Multiply beside the plain loops, at quotients and second
// scaled factors of 10^3, 10^6 and 10^9, and GetDenominator beside its plain
// walk at 1 / size for sizes 10^3, 10^6 and 10^8. The loops take one step per
// unit, so their time grows with the size; the library's routines should not.
// Multiply, which forms its product exactly, is also timed beside its former
// code, which took the float additions of the loop in runs of equal steps.
#include <climits>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "Lib.h"
#include "loop_arith_oracle.h"
#include "step_runs.h"

namespace {

// 0.7 and 0.3 are inexact in binary, so the walk rounds in every binade.
constexpr double divisor = 0.7;

double NumberWithQuotient(std::int64_t quotient)
{
    return static_cast<double>(quotient) * divisor + 0.3;
}

// Divide's and Module's plain loops, as routines of the same shape.
double DivideLoop(double number, double div)
{
    return oracle::SubtractionWalk(number, div).count_high;
}

double ModuleLoop(double number, double div)
{
    return oracle::SubtractionWalk(number, div).temp_number;
}

// A walk of range(0) subtractions by `walk`.
template <double (*walk)(double, double)>
void BM_SubtractionWalk(benchmark::State &state)
{
    double number = NumberWithQuotient(state.range(0));
    double div = divisor;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(div);
        benchmark::DoNotOptimize(walk(number, div));
    }
}

// Multiply's plain loop of float additions, as a routine of the same shape.
void MultiplyLoop(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
{
    oracle::Multiply(ptr_number1, ptr_number2, ptr_result);
}

// The float sum of the loop as Multiply formed it before: count additions of
// start taken in runs of equal steps (step_runs.h), exact below 2^24.
float FormerRepeatedSum(float start, std::uint64_t count)
{
    float sum = start;
    while (count > 0) {
        step_runs::GridPoint<float> point = step_runs::ToGrid(sum);
        const step_runs::Step<float> step = step_runs::StepOf(point, start);
        const std::uint64_t fits = step_runs::StepsUp(point.m, step);
        if (fits > 0) {
            const std::uint64_t run = fits < count ? fits : count;
            point.m += static_cast<std::uint32_t>(run) * step.size;
            count -= run;
            sum = step_runs::FromGrid(point);
            if (count == 0)
                break;
        }
        const float next = sum + start;
        if (next == sum)
            break;
        sum = next;
        --count;
    }
    return sum;
}

// Multiply's former code with that sum as its product; its checks of the
// factors' range are left out, since the factors here fit.
void FormerMultiply(const float *ptr_number1, const float *ptr_number2, double *ptr_result)
{
    const oracle::Scaled scaled = oracle::Scale(ptr_number1, ptr_number2);
    const std::uint64_t product =
        scaled.number2 == 0
            ? 0
            : static_cast<std::uint64_t>(FormerRepeatedSum(static_cast<float>(scaled.number1), scaled.number2 - 1));
    *ptr_result = oracle::UnitsInDoublingChunks(product, oracle::Negative(scaled.number1_float, scaled.number2_float));
}

// The second factor scales to range(0) units, so the product takes
// range(0) - 1 float additions in the loop.
template <void (*multiply)(const float *, const float *, double *)>
void BM_Multiply(benchmark::State &state)
{
    float number1 = 1.234f;
    float number2 = static_cast<float>(state.range(0)) / 1000.0f;
    double result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number1);
        benchmark::DoNotOptimize(number2);
        multiply(&number1, &number2, &result);
        benchmark::DoNotOptimize(result);
    }
}

// GetDenominator's plain walk, as a routine of the same shape.
int GetDenominatorLoop(double number)
{
    oracle::Fraction fraction{};
    oracle::AdditionWalk(number, INT_MAX, &fraction);
    return fraction.denominator;
}

// 1 / size takes size copies to reach 1, where the sum passes.
template <int (*denominator)(double)>
void BM_GetDenominator(benchmark::State &state)
{
    double number = 1.0 / static_cast<double>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(denominator(number));
    }
}

BENCHMARK_TEMPLATE(BM_SubtractionWalk, Divide)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK_TEMPLATE(BM_SubtractionWalk, DivideLoop)
    ->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SubtractionWalk, Module)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK_TEMPLATE(BM_SubtractionWalk, ModuleLoop)
    ->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_Multiply, Multiply)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK_TEMPLATE(BM_Multiply, FormerMultiply)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK_TEMPLATE(BM_Multiply, MultiplyLoop)
    ->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_GetDenominator, GetDenominator)->Arg(1000)->Arg(1000000)->Arg(100000000);
BENCHMARK_TEMPLATE(BM_GetDenominator, GetDenominatorLoop)
    ->Arg(1000)->Arg(1000000)->Arg(100000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
