// Substring search and removal. The searches only read A and B, so a text in
// read-only memory, or one that several threads search at once, is safe. Every
// routine runs in time linear in the lengths of A and B and keeps no memory of
// its own beyond a few positions. Lengths, positions and counts are as wide
// as the text: B is sought whole however long it is, and a count is the true
// count.
#include "Lib.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// B prepared for the two-way search (Crochemore and Perrin): B is cut at a
// critical position into a left part [0, suffix) and a right part [suffix, n).
// A window is tested right part first, left to right, then left part right to
// left; after a mismatch in the right part the window moves past it, after a
// match or a mismatch in the left part it moves by the period. This finds
// every occurrence, overlapping ones included, with fewer than 2 comparisons
// per character of A, and needs no table.
struct Pattern {
    const unsigned char *b;
    std::size_t n; // at least 1
    std::size_t suffix;
    // When periodic, B's smallest period, and the left part recurs there.
    // Otherwise a shift no larger than B's smallest period.
    std::size_t period;
    bool periodic;
};

struct MaximalSuffix {
    std::ptrdiff_t before; // the suffix starts at before + 1
    std::size_t period;
};

// The lexicographically greatest suffix of b under the order `greater`, and
// its period, in one pass over b.
template <class Greater>
MaximalSuffix FindMaximalSuffix(const unsigned char *b, std::size_t n, Greater greater)
{
    std::ptrdiff_t before = -1;
    std::size_t j = 0, k = 1, period = 1;
    while (j + k < n) {
        const unsigned char candidate = b[j + k];
        const unsigned char best = b[static_cast<std::size_t>(before + static_cast<std::ptrdiff_t>(k))];
        if (greater(best, candidate)) {
            j += k;
            k = 1;
            period = j - static_cast<std::size_t>(before);
        } else if (candidate == best) {
            if (k != period) {
                ++k;
            } else {
                j += period;
                k = 1;
            }
        } else {
            before = static_cast<std::ptrdiff_t>(j);
            ++j;
            k = period = 1;
        }
    }
    return {before, period};
}

// The later of the two maximal suffixes, under the character order and its
// reverse, starts at a critical position.
Pattern Prepare(const char *start_string_b, std::size_t n)
{
    const auto *b = reinterpret_cast<const unsigned char *>(start_string_b);
    const MaximalSuffix up = FindMaximalSuffix(b, n, [](unsigned char x, unsigned char y) { return x > y; });
    const MaximalSuffix down = FindMaximalSuffix(b, n, [](unsigned char x, unsigned char y) { return x < y; });
    const MaximalSuffix &critical = up.before > down.before ? up : down;
    Pattern pattern{b, n, static_cast<std::size_t>(critical.before + 1), critical.period, false};
    pattern.periodic = std::memcmp(b, b + pattern.period, pattern.suffix) == 0;
    if (!pattern.periodic)
        pattern.period = std::max(pattern.suffix, n - pattern.suffix) + 1;
    return pattern;
}

// Calls found(j) for each occurrence of B at offset j of [text, text + length),
// in order, while it returns true.
template <class Found>
void EachOccurrence(const Pattern &p, const char *start_text, std::size_t length, Found found)
{
    if (length < p.n)
        return;
    const auto *text = reinterpret_cast<const unsigned char *>(start_text);
    const std::size_t last = length - p.n;
    // The first `known` characters of the window at j are known to match.
    std::size_t known = 0;
    for (std::size_t j = 0; j <= last;) {
        std::size_t i = std::max(p.suffix, known);
        while (i < p.n && p.b[i] == text[j + i])
            ++i;
        if (i < p.n) {
            j += i - p.suffix + 1;
            known = 0;
            continue;
        }
        std::size_t left = p.suffix;
        while (left > known && p.b[left - 1] == text[j + left - 1])
            --left;
        if (left <= known && !found(j))
            return;
        j += p.period;
        // B's tail recurs at its period, so the next window starts matched.
        if (p.periodic)
            known = p.n - p.period;
    }
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

std::size_t FirstOccurrence(const Pattern &p, const char *text, std::size_t length)
{
    std::size_t first = none;
    EachOccurrence(p, text, length, [&first](std::size_t j) {
        first = j;
        return false;
    });
    return first;
}

std::size_t CountOccurrences(const Pattern &p, const char *text, std::size_t length)
{
    std::size_t count = 0;
    EachOccurrence(p, text, length, [&count](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

// The first occurrence of B in A, or null; the C library's strstr stops at
// it without measuring the rest of A, and finds an empty B at A's start.
const char *Find(const char *start_string_a, const char *start_string_b)
{
    return std::strstr(start_string_a, start_string_b);
}

} // namespace

char *IndexStringBInStringA(char *start_string_a, const char *start_string_b) noexcept
{
    const char *found = Find(start_string_a, start_string_b);
    if (found != nullptr)
        return const_cast<char *>(found);
    const std::size_t n = std::strlen(start_string_b);
    // Without an occurrence: the start of A's last window of n characters.
    const std::size_t length = std::strlen(start_string_a);
    return length >= n ? start_string_a + (length - n) : start_string_a;
}

unsigned short StringBInStringA(const char *start_string_a, const char *start_string_b) noexcept
{
    return Find(start_string_a, start_string_b) != nullptr ? 1 : 0;
}

// An empty B occurs at every position up to A's terminator. Only a text of
// 4 GiB or more could hold more occurrences than 32 bits count; the count is
// then taken modulo 2^32.
unsigned int CountStringBInStringA(const char *start_string_a, const char *start_string_b) noexcept
{
    const std::size_t n = std::strlen(start_string_b);
    const std::size_t length = std::strlen(start_string_a);
    if (n == 0)
        return static_cast<unsigned int>(length + 1);
    return static_cast<unsigned int>(CountOccurrences(Prepare(start_string_b, n), start_string_a, length));
}

// Without an occurrence A stays as it is: the search's fallback position is
// no occurrence, and cutting it out would lose A's last characters. An empty
// B removes nothing.
void RemoveStringBFromStringA(char *start_string_a, const char *start_string_b) noexcept
{
    const std::size_t n = std::strlen(start_string_b);
    if (n == 0)
        return;
    char *const found = const_cast<char *>(Find(start_string_a, start_string_b));
    if (found == nullptr)
        return;
    // The rest of A and its terminator move n places toward A's start; the
    // forward copy makes this overlapping move correct.
    CopyString(found, found + n);
}

// The same A as counting B's occurrences first and then removing that many
// first occurrences one after another, in one pass. Removing the first
// occurrence again and again is the same as reading A from the left into a
// kept part that holds no occurrence, and cutting B from the kept part's end
// each time the kept part comes to end with B: the earliest occurrence of
// what is left ends where the kept part first ends with B. The kept part is
// written over A's start as it grows; each removal opens n more places
// between it and the unread rest, so the kept part's last n - 1 characters
// can be copied in front of the rest, and the next search runs over one
// contiguous text. A search covers those n - 1 characters again, and there
// are at most length / n removals, so the whole pass stays linear.
//
// Only A's new text up to its terminator is the result: the places behind it,
// up to the old terminator, hold what the pass left there.
void RemoveAllStringBFromStringA(char *start_stringA_index, const char *start_stringB_index) noexcept
{
    const std::size_t n = std::strlen(start_stringB_index);
    if (n == 0)
        return;
    char *const a = start_stringA_index;
    const std::size_t length = std::strlen(a);
    const Pattern pattern = Prepare(start_stringB_index, n);
    std::size_t removals = CountOccurrences(pattern, a, length);

    std::size_t kept = 0; // a[0, kept) is the kept part
    std::size_t read = 0; // a[read, length) is not yet read
    for (; removals > 0; --removals) {
        const std::size_t tail = std::min(kept, n - 1);
        if (kept != read)
            std::memcpy(a + read - tail, a + kept - tail, tail); // read - kept >= n: apart
        const std::size_t at = FirstOccurrence(pattern, a + read - tail, tail + (length - read));
        if (at == none)
            break;
        if (at > tail)
            std::memmove(a + kept, a + read, at - tail);
        kept = kept - tail + at;
        read = read - tail + at + n;
    }
    std::memmove(a + kept, a + read, length - read + 1);
}
