// The string routines beside the window scans and per-position counts they
// replaced (window_scans.h), and the searches beside the C
// library's strstr and memmem, at 255, 4,095 and 65,535 characters. Each
// routine meets the worst case of the scan it replaced and a typical text.
// Names read routine/text/implementation/length; bench/strings_ratios.py
// turns a JSON run into the ratios the README gives.
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Lib.h"
#include "bench_texts.h"
#include "window_scans.h"

namespace {

using bench_texts::Maker;
using bench_texts::Pairs;
using bench_texts::Pointer;
using bench_texts::Run;
using bench_texts::Texts;
using bench_texts::WordsCommon;
using bench_texts::WordsRare;

// a^n against a B of half its length that fails at its last character: the
// window scan compares n / 2 characters at each of n / 2 windows.
Texts NearMissHalf(std::size_t n, unsigned)
{
    // With n = 255, B is 127 a and a b, 128 characters, so 255 - 128 + 1 = 128 windows fit and
    // each one matches 127 characters before it fails. Both the windows and the work in each grow
    // with n, which makes the scan quadratic.
    return {std::string(n, 'a'), std::string(n / 2, 'a') + 'b'};
}

// a^n against 127 a then b.
Texts NearMiss128(std::size_t n, unsigned)
{
    // B stays at 128 characters whatever n is, so a window scan's cost grows only in step with A:
    // 65,535 characters give 65,408 windows. At n = 255 the texts equal those of NearMissHalf.
    return {std::string(n, 'a'), std::string(127, 'a') + 'b'};
}

struct Entry {
    const char *routine;
    const char *text;
    // Builds A and B for a length; the entry keeps the function, not the texts, so one entry
    // serves every length.
    Maker make;
    const char *implementation;
    Run run;
    // True for the removals, which may shorten A. The searching window scans stay false although
    // they plant a NUL in A, because they swap the overwritten character back before going on.
    bool writes;
};

// Builds the table through one helper per group of routines. A helper adds its implementations
// with the same text, so that they are measured on like input; a new text needs only one more call
// to the helper.
std::vector<Entry> Entries()
{
    namespace ref = window_scans;
    std::vector<Entry> entries;
    const auto search = [&entries](const char *text, Maker make) {
        entries.push_back({"StringBInStringA", text, make, "lib",
                           [](char *a, const char *b) -> std::size_t { return StringBInStringA(a, b); }, false});
        entries.push_back({"StringBInStringA", text, make, "window_scan",
                           [](char *a, const char *b) -> std::size_t { return ref::WindowIn(a, b); }, false});
        entries.push_back({"IndexStringBInStringA", text, make, "lib",
                           [](char *a, const char *b) { return Pointer(IndexStringBInStringA(a, b), a); }, false});
        entries.push_back({"IndexStringBInStringA", text, make, "const_lib",
                           [](char *a, const char *b) {
                               // The cast makes this call differ from the "lib" entry: a is a
                               // plain char *, so without it both entries would measure the same
                               // function.
                               return Pointer(IndexStringBInStringA(static_cast<const char *>(a), b), a);
                           },
                           false});
        // On a miss WindowIndex gives the last window tried, not null: offset 127 for
        // near_miss_half at 255, where strstr gives null. The values returned by the
        // implementations therefore need not agree.
        entries.push_back({"IndexStringBInStringA", text, make, "window_scan",
                           [](char *a, const char *b) { return Pointer(ref::WindowIndex(a, b), a); }, false});
        // The C library's searches, given what the routines are given: two
        // strings, so memmem measures both first.
        entries.push_back({"search", text, make, "strstr",
                           [](char *a, const char *b) { return Pointer(std::strstr(a, b), a); }, false});
        entries.push_back({"search", text, make, "memmem",
                           [](char *a, const char *b) {
                               // memmem returns void *, which C++ does not convert to a character
                               // pointer by itself.
                               return Pointer(static_cast<const char *>(
                                                  ::memmem(a, std::strlen(a), b, std::strlen(b))),
                                              a);
                           },
                           false});
    };
    search("near_miss_half", NearMissHalf);
    search("words_rare", WordsRare);

    const auto count = [&entries](const char *text, Maker make) {
        entries.push_back({"CountStringBInStringA", text, make, "lib",
                           [](char *a, const char *b) -> std::size_t { return CountStringBInStringA(a, b); }, false});
        entries.push_back({"CountStringBInStringA", text, make, "window_scan",
                           [](char *a, const char *b) -> std::size_t { return ref::WindowCount(a, b); }, false});
    };
    // B never occurs here, and WindowCount does not stop at a first match in any case, so it
    // visits every window.
    count("near_miss_128", NearMiss128);
    count("words_common", WordsCommon);

    const auto remove = [&entries](const char *text, Maker make) {
        entries.push_back({"RemoveStringBFromStringA", text, make, "lib",
                           [](char *a, const char *b) -> std::size_t {
                               RemoveStringBFromStringA(a, b);
                               // The edited text is the result, so its first byte stands in for a
                               // return value. Going through unsigned char keeps a negative char
                               // from widening to a huge size_t.
                               return static_cast<unsigned char>(a[0]);
                           },
                           true});
        entries.push_back({"RemoveStringBFromStringA", text, make, "window_scan",
                           [](char *a, const char *b) -> std::size_t {
                               ref::WindowRemove(a, b);
                               return static_cast<unsigned char>(a[0]);
                           },
                           true});
    };
    // B is absent from A, so this times a removal's failed search; WindowRemove returns before it
    // copies anything.
    remove("near_miss_half", NearMissHalf);
    remove("words_rare", WordsRare);

    const auto remove_all = [&entries](const char *text, Maker make) {
        entries.push_back({"RemoveAllStringBFromStringA", text, make, "lib",
                           [](char *a, const char *b) -> std::size_t {
                               RemoveAllStringBFromStringA(a, b);
                               return static_cast<unsigned char>(a[0]);
                           },
                           true});
        entries.push_back({"RemoveAllStringBFromStringA", text, make, "window_scan",
                           [](char *a, const char *b) -> std::size_t {
                               // Counts the matches in one full pass, then searches again from the
                               // start of A for each removal.
                               ref::WindowRemoveAll(a, b);
                               return static_cast<unsigned char>(a[0]);
                           },
                           true});
    };
    remove_all("pairs", Pairs);
    remove_all("words_common", WordsCommon);

    const auto max_count = [&entries](const char *text, Maker make) {
        // The second parameter is unnamed because the routine takes one string; it is there only
        // to fit the signature the entries share.
        entries.push_back({"MaxCountCharInString", text, make, "lib",
                           [](char *a, const char *) -> std::size_t { return MaxCountCharInString(a); }, false});
        entries.push_back({"MaxCountCharInString", text, make, "per_position",
                           [](char *a, const char *) -> std::size_t { return ref::PerPositionMaxCount(a); },
                           false});
    };
    // Only A matters here, n equal letters. The per-position count then walks 255 + 254 + ... + 1
    // = 32,640 characters at length 255, and at 65,535 its largest count just fits in 16 bits.
    max_count("same_letter", NearMiss128);
    max_count("words_common", WordsCommon);

    const auto length = [&entries](const char *text, Maker make) {
        entries.push_back({"StringLenght", text, make, "lib",
                           [](char *a, const char *) -> std::size_t { return StringLenght(a); }, false});
        entries.push_back({"StringLenght", text, make, "strlen",
                           [](char *a, const char *) -> std::size_t { return std::strlen(a); }, false});
    };
    length("words_common", WordsCommon);
    return entries;
}

} // namespace

int main(int argc, char **argv)
{
    for (const Entry &entry : Entries()) {
        const std::string name = std::string(entry.routine) + "/" + entry.text + "/" + entry.implementation;
        // The lambda copies the entry because it runs later, inside RunSpecifiedBenchmarks, when
        // the temporary vector this loop walks is gone.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [entry](benchmark::State &state) {
                                         bench_texts::Measure(state, entry.make, entry.run, entry.writes);
                                     })
            ->Arg(255)
            ->Arg(4095)
            ->Arg(65535)
            ->Unit(benchmark::kMicrosecond);
    }
    // Takes the flags the library knows out of argv, so whatever is left for the next check is a
    // mistake and ends the program before anything is measured.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
