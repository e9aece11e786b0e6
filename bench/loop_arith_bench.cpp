// Divide, Module and Multiply beside the plain loops, at quotients and second
// scaled factors of 10^3, 10^6 and 10^9. The loops take one step per unit, so
// their time grows with the size; the library's routines should not.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Lib.h"
#include "loop_arith_oracle.h"

namespace {

// 0.7 and 0.3 are inexact in binary, so the walk rounds in every binade.
constexpr double kDiv = 0.7;

double NumberWithQuotient(std::int64_t quotient)
{
    return static_cast<double>(quotient) * kDiv + 0.3;
}

void BM_Divide(benchmark::State &state)
{
    double number = NumberWithQuotient(state.range(0));
    double div = kDiv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(div);
        benchmark::DoNotOptimize(Divide(number, div));
    }
}

void BM_DivideLoop(benchmark::State &state)
{
    double number = NumberWithQuotient(state.range(0));
    double div = kDiv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(div);
        benchmark::DoNotOptimize(oracle::SubtractionWalk(number, div).count_high);
    }
}

void BM_Module(benchmark::State &state)
{
    double number = NumberWithQuotient(state.range(0));
    double div = kDiv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(div);
        benchmark::DoNotOptimize(Module(number, div));
    }
}

void BM_ModuleLoop(benchmark::State &state)
{
    double number = NumberWithQuotient(state.range(0));
    double div = kDiv;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number);
        benchmark::DoNotOptimize(div);
        benchmark::DoNotOptimize(oracle::SubtractionWalk(number, div).temp_number);
    }
}

// The second factor scales to range(0) units, so the product takes
// range(0) - 1 float additions in the loop.
void BM_Multiply(benchmark::State &state)
{
    float number1 = 1.234f;
    float number2 = static_cast<float>(state.range(0)) / 1000.0f;
    double result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number1);
        benchmark::DoNotOptimize(number2);
        Multiply(&number1, &number2, &result);
        benchmark::DoNotOptimize(result);
    }
}

void BM_MultiplyLoop(benchmark::State &state)
{
    float number1 = 1.234f;
    float number2 = static_cast<float>(state.range(0)) / 1000.0f;
    double result = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(number1);
        benchmark::DoNotOptimize(number2);
        oracle::Multiply(&number1, &number2, &result);
        benchmark::DoNotOptimize(result);
    }
}

BENCHMARK(BM_Divide)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK(BM_DivideLoop)->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Module)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK(BM_ModuleLoop)->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Multiply)->Arg(1000)->Arg(1000000)->Arg(1000000000);
BENCHMARK(BM_MultiplyLoop)->Arg(1000)->Arg(1000000)->Arg(1000000000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
