// The id index of a piped session of creates: 30,000 ids looked up (each
// a miss) and added, as the creates of one hold do, for ids 1 to 30,000
// beside ids that are multiples of 65,536. The index's hash takes the high
// bits of its product, so the two patterns cost the same; with the low
// bits the multiples all fall in one slot and each lookup walks them all.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "id_cache.h"

namespace {

constexpr int ids = 30000;

void Creates(benchmark::State &state, std::int64_t step)
{
    std::vector<int> wanted(ids);
    for (int i = 0; i < ids; ++i)
        wanted[static_cast<std::size_t>(i)] = static_cast<int>((i + 1) * step);
    for (auto _ : state) {
        IdIndex index;
        std::uint64_t found = 0;
        for (const int id : wanted) {
            std::uint64_t at = 0;
            found += index.Find(id, &at) ? 1 : 0;
            index.Add(id);
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * ids);
}

void BM_IdIndexSequentialIds(benchmark::State &state)
{
    Creates(state, 1);
}

void BM_IdIndexMultiplesOf65536(benchmark::State &state)
{
    Creates(state, 65536);
}

} // namespace

BENCHMARK(BM_IdIndexSequentialIds);
BENCHMARK(BM_IdIndexMultiplesOf65536);

BENCHMARK_MAIN();
