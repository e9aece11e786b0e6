// A million pushes and pops on the stack beside two references: the same
// exact-size growth written as a bare realloc per push and per pop, which
// shows what the operations add to the heap calls they must make, and a
// std::vector, which keeps spare room and so makes few heap calls at all.
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "Lib.h"

namespace {

void BM_StackPushPop(benchmark::State &state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        stack sk;
        InitStack(&sk);
        Data_Type cell;
        for (int i = 0; i < count; ++i) {
            cell.int_ = i;
            PushStack(&sk, cell);
        }
        long sum = 0;
        while (IsEmptyStack(&sk) == 0)
            sum += PopStack(&sk).int_;
        benchmark::DoNotOptimize(sum);
    }
}

void BM_BareReallocPushPop(benchmark::State &state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Data_Type *cells = nullptr;
        for (int i = 0; i < count; ++i) {
            cells = static_cast<Data_Type *>(std::realloc(cells, (static_cast<size_t>(i) + 1) * sizeof *cells));
            cells[i].int_ = i;
        }
        long sum = 0;
        for (int i = count; i > 0; --i) {
            sum += cells[i - 1].int_;
            if (i == 1) {
                std::free(cells);
                cells = nullptr;
            } else {
                cells = static_cast<Data_Type *>(std::realloc(cells, (static_cast<size_t>(i) - 1) * sizeof *cells));
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_VectorPushPop(benchmark::State &state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<Data_Type> cells;
        Data_Type cell;
        for (int i = 0; i < count; ++i) {
            cell.int_ = i;
            cells.push_back(cell);
        }
        long sum = 0;
        while (!cells.empty()) {
            sum += cells.back().int_;
            cells.pop_back();
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_StackPushPop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareReallocPushPop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorPushPop)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
