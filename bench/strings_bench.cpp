// The string routines beside the C library and std::string_view doing the
// same work on the same text: a 255-character string, the longest a
// `string` holds, with the pattern near its end.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <string_view>

#include "Lib.h"

namespace {

// 'ab' repeated, then the pattern "abc" once at the very end.
struct Text {
    string a;
    const char *b = "abc";
    Text()
    {
        std::string text;
        while (text.size() < 252)
            text += "ab";
        text += "abc";
        std::memcpy(a, text.c_str(), text.size() + 1);
    }
};

void BM_StringLenght(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        benchmark::DoNotOptimize(StringLenght(t.a));
    }
}

void BM_strlen(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        benchmark::DoNotOptimize(std::strlen(t.a));
    }
}

void BM_StringBInStringA(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        benchmark::DoNotOptimize(StringBInStringA(t.a, t.b));
    }
}

void BM_strstr(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        benchmark::DoNotOptimize(std::strstr(t.a, t.b));
    }
}

void BM_CountStringBInStringA(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        benchmark::DoNotOptimize(CountStringBInStringA(t.a, t.b));
    }
}

// Overlapping matches counted with string_view::find, one position on each time.
void BM_CountWithFind(benchmark::State &state)
{
    Text t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.a);
        const std::string_view a(t.a), b(t.b);
        unsigned count = 0;
        for (auto at = a.find(b); at != std::string_view::npos; at = a.find(b, at + 1))
            ++count;
        benchmark::DoNotOptimize(count);
    }
}

} // namespace

BENCHMARK(BM_StringLenght);
BENCHMARK(BM_strlen);
BENCHMARK(BM_StringBInStringA);
BENCHMARK(BM_strstr);
BENCHMARK(BM_CountStringBInStringA);
BENCHMARK(BM_CountWithFind);
BENCHMARK_MAIN();
