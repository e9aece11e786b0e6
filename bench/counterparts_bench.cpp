// Library routines beside their counterparts in the C library or the plain
// loop that does the same work, in one run: the character and string routines
// on texts of 16 B, 1 KiB and 60 KiB, each on a typical text and on the worst
// case of its search; the digit and bit routines on 4,096 numbers; Power and
// Sqrt beside the loops that multiply and recompute every power. Names read
// routine/input/implementation/size, the counterpart's implementation named
// for what it is; bench/counterparts_ratios.py turns a JSON run into the
// ratio of each routine to its counterpart.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Lib.h"
#include "bench_texts.h"
#include "loop_arith_oracle.h"

namespace {

using bench_texts::Maker;
using bench_texts::Pairs;
using bench_texts::Pointer;
using bench_texts::Run;
using bench_texts::Texts;
using bench_texts::Words;
using bench_texts::WordsCommon;
using bench_texts::WordsRare;

// A character that no text holds.
constexpr char absent = '#';

// Words and a B that equals them: a comparison that reads both to the end.
Texts WordsTwice(std::size_t n, unsigned seed)
{
    const std::string a = Words(n, seed, "");
    return {a, a};
}

// Words and a second text as long, for the copies and the joins.
Texts WordsAndWords(std::size_t n, unsigned seed)
{
    return {Words(n, seed, ""), Words(n, seed + 7919, "")};
}

// a^n against 127 a then b (at most n - 1 characters): a search that nearly
// matches at every position.
Texts NearMiss(std::size_t n, unsigned)
{
    return {std::string(n, 'a'), std::string(std::min<std::size_t>(127, n - 2), 'a') + 'b'};
}

// a^n against a^(n/2) then b: a B as long as half the text that nearly
// matches at every position.
Texts NearMissHalf(std::size_t n, unsigned)
{
    return {std::string(n, 'a'), std::string(n / 2, 'a') + 'b'};
}

// a^n against a^(n/4), b, a^(n/4): B's last character is at every position
// of the text, and its b at none.
Texts NearMissMiddle(std::size_t n, unsigned)
{
    return {std::string(n, 'a'), std::string(n / 4, 'a') + 'b' + std::string(n / 4, 'a')};
}

// a^n against b then a^(n/2): B's first character is nowhere in the text.
Texts StartMiss(std::size_t n, unsigned)
{
    return {std::string(n, 'a'), 'b' + std::string(n / 2, 'a')};
}

// Words against up to 400 characters of them and a character they never hold.
Texts WordsLong(std::size_t n, unsigned seed)
{
    const std::string a = Words(n, seed, "");
    return {a, a.substr(n / 3, std::min<std::size_t>(n / 2, 400)) + absent};
}

// a^n against a^8: occurrences that overlap at every position.
Texts Overlapping(std::size_t n, unsigned)
{
    return {std::string(n, 'a'), std::string(8, 'a')};
}

struct TextEntry {
    const char *routine;
    const char *input;
    Maker make;
    const char *implementation;
    Run run;
    bool writes;
};

std::vector<TextEntry> TextEntries()
{
    std::vector<TextEntry> e;
    // The whole range is searched: the character sought is absent.
    e.push_back({"IndexCharInPointers", "absent", WordsCommon, "lib",
                 [](char *a, const char *) {
                     const std::size_t n = std::strlen(a);
                     return Pointer(IndexCharInPointers(a, a + n - 1, absent), a);
                 },
                 false});
    e.push_back({"IndexCharInPointers", "absent", WordsCommon, "memchr",
                 [](char *a, const char *) {
                     const std::size_t n = std::strlen(a);
                     const void *found = std::memchr(a, absent, n);
                     return Pointer(found == nullptr ? a + n : found, a);
                 },
                 false});
    e.push_back({"CharInString", "absent", WordsCommon, "lib",
                 [](char *a, const char *) -> std::size_t { return CharInString(a, absent); }, false});
    e.push_back({"CharInString", "absent", WordsCommon, "strchr",
                 [](char *a, const char *) -> std::size_t { return std::strchr(a, absent) != nullptr; }, false});
    e.push_back({"CountCharInString", "words", WordsCommon, "lib",
                 [](char *a, const char *) -> std::size_t {
                     const char sought = 'e';
                     return CountCharInString(a, &sought);
                 },
                 false});
    e.push_back({"CountCharInString", "words", WordsCommon, "counting_loop",
                 [](char *a, const char *) -> std::size_t {
                     return static_cast<unsigned short>(std::count(a, a + std::strlen(a), 'e'));
                 },
                 false});
    e.push_back({"ReverseString", "words", WordsCommon, "lib",
                 [](char *a, const char *) -> std::size_t {
                     ReverseString(a);
                     return static_cast<unsigned char>(a[0]);
                 },
                 false});
    e.push_back({"ReverseString", "words", WordsCommon, "std_reverse",
                 [](char *a, const char *) -> std::size_t {
                     std::reverse(a, a + std::strlen(a));
                     return static_cast<unsigned char>(a[0]);
                 },
                 false});
    // A equals B: the comparison reads both to the end.
    e.push_back({"StringCompare", "equal", WordsTwice, "lib",
                 [](char *a, const char *b) -> std::size_t { return StringCompare(a, b); }, false});
    e.push_back({"StringCompare", "equal", WordsTwice, "strncmp",
                 [](char *a, const char *b) -> std::size_t { return std::strncmp(a, b, std::strlen(a)) == 0; },
                 false});
    // B copied over A; A's buffer has room for B.
    e.push_back({"CopyString", "words", WordsAndWords, "lib",
                 [](char *a, const char *b) -> std::size_t {
                     CopyString(a, b);
                     return static_cast<unsigned char>(a[0]);
                 },
                 false});
    e.push_back({"CopyString", "words", WordsAndWords, "strcpy",
                 [](char *a, const char *b) -> std::size_t {
                     std::strcpy(a, b);
                     return static_cast<unsigned char>(a[0]);
                 },
                 false});
    // A's first half joined with B's first half: the terminator is put back
    // at A's middle each time, B's half read from a copy made once.
    const auto link = [](void (*join)(char *, const char *)) {
        return [join](char *a, const char *b) -> std::size_t {
            thread_local std::string half;
            const std::size_t n = std::strlen(b);
            if (half.size() != n / 2)
                half.assign(b, n / 2);
            a[n / 2] = '\0';
            join(a, half.c_str());
            return static_cast<unsigned char>(a[n - 1]);
        };
    };
    e.push_back({"LinkingString", "words", WordsAndWords, "lib", link(LinkingString), false});
    e.push_back({"LinkingString", "words", WordsAndWords, "strcat",
                 link([](char *a, const char *b) { std::strcat(a, b); }), false});

    // Overlapping occurrences count; the counterparts search again one
    // character past each occurrence, with memmem or strstr.
    const auto count = [&e](const char *input, Maker make) {
        e.push_back({"CountStringBInStringA", input, make, "lib",
                     [](char *a, const char *b) -> std::size_t { return CountStringBInStringA(a, b); }, false});
        e.push_back({"CountStringBInStringA", input, make, "memmem_loop",
                     [](char *a, const char *b) -> std::size_t {
                         const std::size_t length = std::strlen(a);
                         const std::size_t n = std::strlen(b);
                         std::size_t found = 0;
                         for (const char *at = a; (at = static_cast<const char *>(::memmem(
                                                       at, length - static_cast<std::size_t>(at - a), b, n))) != nullptr;
                              ++at)
                             ++found;
                         return found;
                     },
                     false});
        e.push_back({"CountStringBInStringA", input, make, "strstr_loop",
                     [](char *a, const char *b) -> std::size_t {
                         std::size_t found = 0;
                         for (const char *at = a; (at = std::strstr(at, b)) != nullptr; ++at)
                             ++found;
                         return found;
                     },
                     false});
    };
    count("words_common", WordsCommon);
    count("words_rare", WordsRare);
    count("near_miss", NearMiss);
    count("near_miss_half", NearMissHalf);
    count("overlapping", Overlapping);
    count("near_miss_middle", NearMissMiddle);
    count("start_miss", StartMiss);
    count("words_long_b", WordsLong);

    // The counterparts remove B wherever strstr or memmem finds it in what is
    // left to read, closing each gap as they go.
    const auto remove_all = [&e](const char *input, Maker make) {
        e.push_back({"RemoveAllStringBFromStringA", input, make, "lib",
                     [](char *a, const char *b) -> std::size_t {
                         RemoveAllStringBFromStringA(a, b);
                         return static_cast<unsigned char>(a[0]);
                     },
                     true});
        e.push_back({"RemoveAllStringBFromStringA", input, make, "strstr_loop",
                     [](char *a, const char *b) -> std::size_t {
                         const std::size_t n = std::strlen(b);
                         char *out = a;
                         const char *in = a;
                         for (const char *at; (at = std::strstr(in, b)) != nullptr; in = at + n) {
                             std::memmove(out, in, static_cast<std::size_t>(at - in));
                             out += at - in;
                         }
                         std::memmove(out, in, std::strlen(in) + 1);
                         return static_cast<unsigned char>(a[0]);
                     },
                     true});
        e.push_back({"RemoveAllStringBFromStringA", input, make, "memmem_loop",
                     [](char *a, const char *b) -> std::size_t {
                         const std::size_t n = std::strlen(b);
                         const char *const end = a + std::strlen(a);
                         char *out = a;
                         const char *in = a;
                         for (const char *at;
                              (at = static_cast<const char *>(::memmem(in, static_cast<std::size_t>(end - in), b, n))) !=
                              nullptr;
                              in = at + n) {
                             std::memmove(out, in, static_cast<std::size_t>(at - in));
                             out += at - in;
                         }
                         std::memmove(out, in, static_cast<std::size_t>(end - in) + 1);
                         return static_cast<unsigned char>(a[0]);
                     },
                     true});
    };
    remove_all("words_common", WordsCommon);
    remove_all("words_rare", WordsRare);
    remove_all("near_miss", NearMiss);
    remove_all("near_miss_half", NearMissHalf);
    remove_all("pairs", Pairs);
    remove_all("near_miss_middle", NearMissMiddle);
    remove_all("start_miss", StartMiss);
    remove_all("words_long_b", WordsLong);
    return e;
}

// ---- Numbers -----------------------------------------------------------------

constexpr std::size_t numbers = 4096;

// Numbers of every length from 1 to 10 digits, and numbers of ten different
// digits, where the repeat test runs to the last digit.
std::vector<int> RandomNumbers(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> values(numbers);
    for (int &value : values) {
        const int digits = 1 + static_cast<int>(random() % 10);
        long long v = random() % 10;
        for (int i = 1; i < digits; ++i)
            v = v * 10 + random() % 10;
        value = static_cast<int>(v % 2147483647) * (random() % 2 == 0 ? 1 : -1);
    }
    return values;
}

std::vector<int> DistinctDigits(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<int> values(numbers);
    for (int &value : values) {
        std::string digits = "0123456789";
        std::shuffle(digits.begin(), digits.end(), random);
        value = std::stoi(digits.substr(digits[0] <= '1' ? 0 : 1));
    }
    return values;
}

// The counterparts are functions of their own, called as the library's
// routines are, not inlined into the timing loop.
[[gnu::noinline]] unsigned short BitmaskForeignDigits(int number)
{
    unsigned int seen = 0;
    for (int rest = number; rest != 0; rest /= 10) {
        const int digit = rest % 10;
        if (digit < 0)
            continue;
        if ((seen >> digit & 1u) != 0)
            return 0;
        seen |= 1u << digit;
    }
    return 1;
}

[[gnu::noinline]] unsigned short HistogramIdenticalDigits(int number1, int number2)
{
    unsigned int counts[2][10] = {};
    const int both[2] = {number1, number2};
    for (int side = 0; side < 2; ++side) {
        for (int rest = both[side]; rest != 0; rest /= 10) {
            if (rest % 10 >= 0)
                ++counts[side][rest % 10];
        }
    }
    unsigned int pairs = 0;
    for (int digit = 0; digit < 10; ++digit)
        pairs += counts[0][digit] * counts[1][digit];
    return static_cast<unsigned short>(pairs);
}

template <unsigned short (*foreign)(int)>
void BM_ForeignDigits(benchmark::State &state, std::vector<int> (*make)(unsigned))
{
    const std::vector<int> values = make(1);
    for (auto _ : state) {
        unsigned int sum = 0;
        for (const int value : values)
            sum += foreign(value);
        benchmark::DoNotOptimize(sum);
    }
}

template <unsigned short (*identical)(int, int)>
void BM_CountOfIdenticalDigits(benchmark::State &state)
{
    const std::vector<int> first = RandomNumbers(2);
    const std::vector<int> second = RandomNumbers(3);
    for (auto _ : state) {
        unsigned int sum = 0;
        for (std::size_t i = 0; i < numbers; ++i)
            sum += identical(first[i], second[i]);
        benchmark::DoNotOptimize(sum);
    }
}

[[gnu::noinline]] unsigned short Popcount(byte b)
{
    return static_cast<unsigned short>(std::popcount(b));
}

template <unsigned short (*bits)(byte)>
void BM_CountBits(benchmark::State &state)
{
    std::vector<byte> values(numbers);
    std::mt19937 random(4);
    for (byte &value : values)
        value = static_cast<byte>(random());
    for (auto _ : state) {
        benchmark::DoNotOptimize(values.data());
        unsigned int sum = 0;
        for (const byte value : values)
            sum += bits(value);
        benchmark::DoNotOptimize(sum);
    }
}

// Floats of every kind (random bits) at exponents of every size, a third of
// them anywhere in the 16-bit range; and floats within a few steps of 1 at the
// largest exponents, whose powers never settle.
struct PowerInput {
    float num;
    short pow;
};

std::vector<PowerInput> PowerInputs(bool settling)
{
    std::mt19937 random(5);
    std::vector<PowerInput> inputs(settling ? numbers : 64);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (settling) {
            const int bits = static_cast<int>(random() % 16);
            const int magnitude = i % 3 == 0 ? static_cast<int>(random() % 32769) : static_cast<int>(random() % (1u << bits));
            inputs[i] = {std::bit_cast<float>(static_cast<std::uint32_t>(random())),
                         static_cast<short>(random() % 2 == 0 ? magnitude : -magnitude)};
        } else {
            inputs[i] = {std::bit_cast<float>(std::bit_cast<std::uint32_t>(1.0f) + static_cast<std::uint32_t>(random() % 16)),
                         static_cast<short>(32767 - static_cast<int>(random() % 2))};
        }
    }
    return inputs;
}

[[gnu::noinline]] double PlainPower(float num, short pow)
{
    return oracle::Power(num, pow);
}

[[gnu::noinline]] double PlainSqrt(double number, short root)
{
    return oracle::Sqrt(number, root);
}

template <double (*power)(float, short)>
void BM_Power(benchmark::State &state, bool settling)
{
    const std::vector<PowerInput> inputs = PowerInputs(settling);
    for (auto _ : state) {
        double sum = 0;
        for (const PowerInput &input : inputs)
            sum += power(input.num, input.pow) == 0.0 ? 1.0 : 0.0;
        benchmark::DoNotOptimize(sum);
    }
}

// Roots 2 to 7 of numbers spread over the float range.
template <double (*root)(double, short)>
void BM_Sqrt(benchmark::State &state)
{
    std::mt19937 random(6);
    std::vector<std::pair<double, short>> inputs(256);
    for (auto &input : inputs) {
        const short r = static_cast<short>(2 + random() % 6);
        input = {std::ldexp(1.0 + static_cast<double>(random()) / 4294967296.0,
                            static_cast<int>(random() % 120) * r / 2),
                 r};
    }
    for (auto _ : state) {
        double sum = 0;
        for (const auto &input : inputs)
            sum += root(input.first, input.second);
        benchmark::DoNotOptimize(sum);
    }
}

void RegisterNumbers()
{
    const auto add = [](const std::string &name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)->Arg(static_cast<int>(numbers))->Unit(benchmark::kMicrosecond);
    };
    add("ForeignDigits/random/lib", [](benchmark::State &s) { BM_ForeignDigits<ForeignDigits>(s, RandomNumbers); });
    add("ForeignDigits/random/bitmask_loop",
        [](benchmark::State &s) { BM_ForeignDigits<BitmaskForeignDigits>(s, RandomNumbers); });
    add("ForeignDigits/distinct/lib", [](benchmark::State &s) { BM_ForeignDigits<ForeignDigits>(s, DistinctDigits); });
    add("ForeignDigits/distinct/bitmask_loop",
        [](benchmark::State &s) { BM_ForeignDigits<BitmaskForeignDigits>(s, DistinctDigits); });
    add("CountOfIdenticalDigits/random/lib", BM_CountOfIdenticalDigits<CountOfIdenticalDigits>);
    add("CountOfIdenticalDigits/random/histogram", BM_CountOfIdenticalDigits<HistogramIdenticalDigits>);
    add("CountBits/random/lib", BM_CountBits<CountBits>);
    add("CountBits/random/popcount", BM_CountBits<Popcount>);
    add("Power/settling/lib", [](benchmark::State &s) { BM_Power<Power>(s, true); });
    add("Power/settling/plain_loop", [](benchmark::State &s) { BM_Power<PlainPower>(s, true); });
    add("Power/near_one/lib", [](benchmark::State &s) { BM_Power<Power>(s, false); });
    add("Power/near_one/plain_loop", [](benchmark::State &s) { BM_Power<PlainPower>(s, false); });
    add("Sqrt/float_range/lib", BM_Sqrt<Sqrt>);
    add("Sqrt/float_range/plain_loop", BM_Sqrt<PlainSqrt>);
}

} // namespace

int main(int argc, char **argv)
{
    for (const TextEntry &entry : TextEntries()) {
        const std::string name = std::string(entry.routine) + "/" + entry.input + "/" + entry.implementation;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [entry](benchmark::State &state) {
                                         bench_texts::Measure(state, entry.make, entry.run, entry.writes);
                                     })
            ->Arg(16)
            ->Arg(1024)
            ->Arg(61440)
            ->Unit(benchmark::kMicrosecond);
    }
    RegisterNumbers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
