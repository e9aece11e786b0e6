// The texts the string benchmarks run on, and the loop that times a routine
// on them. A maker draws A (and B) of n characters with a seed; the timing
// loop goes round about 1 MiB of them, so that a short text is neither learnt
// by the branch predictor nor kept closer in the caches than a long one.
#ifndef BENCH_BENCH_TEXTS_H
#define BENCH_BENCH_TEXTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_texts {

struct Texts {
    std::string a, b;
};

using Maker = Texts (*)(std::size_t, unsigned);

// n characters of English words drawn with the seed, then ending.
inline std::string Words(std::size_t n, unsigned seed, const std::string &ending)
{
    static const char *const words[] = {"the ", "of ", "and ", "a ", "to ", "in ", "is ", "you ", "that ",
                                         "it ", "he ", "was ", "for ", "on ", "are ", "as ", "with ",
                                         "his ", "they ", "at ", "be ", "this ", "have ", "from "};
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
    std::string text;
    while (text.size() < n)
        text += words[word(random)];
    text.resize(n - std::min(n, ending.size()));
    return text + ending;
}

// B occurs at every few words.
inline Texts WordsCommon(std::size_t n, unsigned seed)
{
    return {Words(n, seed, ""), "the "};
}

// B occurs only at the end.
inline Texts WordsRare(std::size_t n, unsigned seed)
{
    return {Words(n, seed, "needle"), "needle"};
}

// (ab)^(n/2) against ab: every removal of 'ab' shifts the rest of A.
inline Texts Pairs(std::size_t n, unsigned)
{
    std::string a;
    while (a.size() + 2 <= n)
        a += "ab";
    a.resize(n, 'a');
    return {a, "ab"};
}

// A routine on A (writable, with room for B behind it) and B.
using Run = std::function<std::size_t(char *, const char *)>;

// A found position as a number: 0 for none, else its offset plus one.
inline std::size_t Pointer(const void *found, const char *a)
{
    return found == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char *>(found) - a) + 1;
}

// Times run on texts of state.range(0) characters. A routine that rewrites A
// gets a fresh copy each time, the copy timed with the routine and with its
// reference alike.
inline void Measure(benchmark::State &state, Maker make, const Run &run, bool writes)
{
    constexpr std::size_t footprint = 1 << 20;
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const unsigned variants = static_cast<unsigned>((footprint + n) / (n + 1));
    std::vector<Texts> texts;
    std::vector<std::vector<char>> pristine;
    for (unsigned seed = 0; seed < variants; ++seed) {
        texts.push_back(make(n, seed));
        std::vector<char> a(texts.back().a.begin(), texts.back().a.end());
        a.resize(a.size() + texts.back().b.size() + 1, '\0');
        pristine.push_back(std::move(a));
    }
    std::vector<std::vector<char>> a = pristine;
    unsigned variant = 0;
    for (auto _ : state) {
        variant = (variant + 1) % variants;
        char *const text = a[variant].data();
        if (writes)
            std::memcpy(text, pristine[variant].data(), n + 1);
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(run(text, texts[variant].b.c_str()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

} // namespace bench_texts

#endif // BENCH_BENCH_TEXTS_H
