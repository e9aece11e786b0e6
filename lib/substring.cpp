// Substring search and removal. The searches only read A and B, so a text in
// read-only memory, or one that several threads search at once, is safe. The
// searching is the C library's strstr, called once for each run of
// overlapping occurrences, so a count or a removal costs a few searches of A
// however the occurrences overlap; nothing keeps memory of its own beyond a
// few positions. Lengths, positions and counts are as wide as the text: B is
// sought whole however long it is, and a count is the true count.
#include "Lib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// B's period, found as the two-way search (Crochemore and Perrin) finds it:
// B is cut at a critical position into a left part [0, suffix) and a right
// part [suffix, n), and the period of the right part is B's smallest period
// when the left part recurs there. The C library's strstr finds each next
// occurrence; the period says where the next one can start, so that no
// character of A is searched again more than a few times however the
// occurrences overlap. Finding the period needs no table.
struct Pattern {
    const unsigned char *b;
    std::size_t n; // at least 1
    std::size_t suffix;
    // When periodic, B's smallest period. Otherwise a shift no larger than
    // B's smallest period, and more than half of n.
    std::size_t period;
    bool periodic;
};

// How many leading characters x and y have in common, at most limit; eight
// are compared at a time until one of them differs.
std::size_t CommonLength(const unsigned char *x, const unsigned char *y, std::size_t limit)
{
    std::size_t i = 0;
    for (; i + 8 <= limit; i += 8) {
        std::uint64_t here, there;
        std::memcpy(&here, x + i, 8);
        std::memcpy(&there, y + i, 8);
        if (here != there)
            break;
    }
    while (i < limit && x[i] == y[i])
        ++i;
    return i;
}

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
            // Equal characters go on for as long as b repeats its period
            // from here, which a comparison of b with itself one period
            // back finds several characters at a time; each of them would
            // step k on round the period.
            const std::size_t from = j + k + 1;
            const std::size_t end = from + CommonLength(b + from, b + from - period, n - from);
            k = (k - 1 + (end - (j + k))) % period + 1;
            j = end - k;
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

constexpr std::size_t none = static_cast<std::size_t>(-1);

// B inside [text, text + length), by the two-way search: a window is tested
// right part first, left to right, then left part right to left; after a
// mismatch in the right part the window moves past it, after a match or a
// mismatch in the left part it moves by the period, with fewer than 2
// comparisons per character. A window whose first character tested, B's at
// the critical position, mismatches moves on to where the text next holds
// that character, which memchr finds many characters at a time: no window in
// between can match there. Each memchr starts past where the last one
// stopped, so the search stays linear.
//
// Where `every` is false: the first occurrence, found stops the search.
// Otherwise every occurrence is counted, overlapping ones included.
struct Occurrences {
    const char *first; // null where there is none
    std::size_t count;
};

template <bool every>
Occurrences TwoWay(const Pattern &p, const char *start_text, std::size_t length)
{
    if (length < p.n)
        return {nullptr, 0};
    const auto *text = reinterpret_cast<const unsigned char *>(start_text);
    const std::size_t last = length - p.n;
    const unsigned char critical = p.b[p.suffix];
    Occurrences found{nullptr, 0};
    // The first `known` characters of the window at j are known to match.
    std::size_t known = 0;
    for (std::size_t j = 0; j <= last;) {
        std::size_t i = std::max(p.suffix, known);
        i += CommonLength(p.b + i, text + j + i, p.n - i);
        if (i == p.suffix) {
            const void *next = std::memchr(text + j + p.suffix + 1, critical, last - j);
            if (next == nullptr)
                break;
            j = static_cast<std::size_t>(static_cast<const unsigned char *>(next) - text) - p.suffix;
            known = 0;
            continue;
        }
        if (i < p.n) {
            j += i - p.suffix + 1;
            known = 0;
            continue;
        }
        std::size_t left = p.suffix;
        while (left > known && p.b[left - 1] == text[j + left - 1])
            --left;
        if (left <= known) {
            if (found.count++ == 0)
                found.first = start_text + j;
            if (!every)
                break;
        }
        j += p.period;
        // B's tail recurs at its period, so the next window starts matched.
        if (p.periodic)
            known = p.n - p.period;
    }
    return found;
}

// The occurrences of B inside [text, text + length), for the short stretches
// where occurrences may overlap one just found.
std::size_t CountWithin(const Pattern &p, const char *start_text, std::size_t length)
{
    return TwoWay<true>(p, start_text, length).count;
}

// The first occurrence of B inside [text, text + length), or null.
const char *FindWithin(const Pattern &p, const char *start_text, std::size_t length)
{
    return TwoWay<false>(p, start_text, length).first;
}

// B (n characters, n >= 1) sought in what is left of one string, from any
// place up to its terminator. B of one or two characters is sought with
// memmem, which is fastest there. Between 3 and 256 characters, strstr, which
// needs no length and is the fastest. A longer B is sought by FindWithin, its
// period found once for the whole routine rather than at every search as
// memmem and strstr find it: the C library's vectorised strstr can take time
// that grows with the square of what is left when that is not much longer
// than a long B, and memmem's two-way search moves its window one place at a
// time where the text repeats B's last character. Until the first window
// that starts with B's first character and ends with its last, which memchr
// finds, no period is needed: a text where either is rare is passed over at
// memchr's pace.
class Seeker {
public:
    Seeker(const char *text, const char *b, std::size_t n)
        : b_(b), n_(n), end_(n <= 2 ? text + std::strlen(text) : nullptr)
    {
    }

    const char *From(const char *at)
    {
        if (n_ <= 2)
            return static_cast<const char *>(::memmem(at, static_cast<std::size_t>(end_ - at), b_, n_));
        if (n_ <= 256)
            return std::strstr(at, b_);
        return FromLong(at);
    }

    // B's period and shift, found once.
    const Pattern &Period()
    {
        if (!prepared_) {
            pattern_ = Prepare(b_, n_);
            prepared_ = true;
        }
        return pattern_;
    }

private:
    // A B of more than 256 characters, out of line so that the short ones'
    // searches carry none of its state.
    [[gnu::noinline]] const char *FromLong(const char *at)
    {
        if (!prepared_) {
            // No occurrence starts before B's first character, which strchr
            // seeks before anything is measured.
            at = std::strchr(at, b_[0]);
            if (at == nullptr)
                return nullptr;
            if (end_ == nullptr)
                end_ = at + std::strlen(at);
            const std::size_t left = static_cast<std::size_t>(end_ - at);
            if (left < n_)
                return nullptr;
            at = FirstAndLast(at, left);
            if (at == nullptr)
                return nullptr;
            pattern_ = Prepare(b_, n_);
            prepared_ = true;
        }
        if (end_ == nullptr)
            end_ = at + std::strlen(at);
        return FindWithin(pattern_, at, static_cast<std::size_t>(end_ - at));
    }

    // The first window of B's length in [at, at + left) that starts with B's
    // first character and ends with its last, or null; left >= n. memchr
    // seeks one of the two, then the other from past the window that failed.
    const char *FirstAndLast(const char *at, std::size_t left) const
    {
        const char first = b_[0], last = b_[n_ - 1];
        const std::size_t windows = left - n_ + 1;
        std::size_t j = 0;
        for (;;) {
            const void *start = std::memchr(at + j, static_cast<unsigned char>(first), windows - j);
            if (start == nullptr)
                return nullptr;
            j = static_cast<std::size_t>(static_cast<const char *>(start) - at);
            if (at[j + n_ - 1] == last)
                return at + j;
            const void *end = std::memchr(at + j + n_, static_cast<unsigned char>(last), windows - j - 1);
            if (end == nullptr)
                return nullptr;
            j = static_cast<std::size_t>(static_cast<const char *>(end) - at) - (n_ - 1);
            if (at[j] == first)
                return at + j;
        }
    }

    const char *b_;
    std::size_t n_;
    const char *end_; // the terminator, once measured
    Pattern pattern_{};
    bool prepared_ = false;
};

// Two occurrences of B can overlap only where B's end repeats its start, and
// so only when B's first character occurs in it again.
bool MayOverlap(const char *b, std::size_t n)
{
    return std::memchr(b + 1, static_cast<unsigned char>(b[0]), n - 1) != nullptr;
}

// The occurrences of B (n characters, n >= 1) in the string text,
// overlapping ones included. B's period is found only once B occurs.
//
// Two occurrences less than n apart are a period of B apart. After one at j,
// a periodic B occurs again at j + period exactly when the text goes on
// repeating its last period, which one pass over the text tells for the
// whole run of such occurrences; the pass stops at the terminator, which B
// does not hold. After the run's last occurrence j, no occurrence starts
// before j + max(period, n - period) + 1: one nearer would be a period of B
// that with the smallest one would put another occurrence into the run. An
// aperiodic B's occurrences are at least its shift apart. The search goes on
// from there, and never from past j + n, which is inside the text.
//
// `first` is the first occurrence that `seek` found. The count is a call of
// its own, so that a search that finds nothing, the commonest answer, pays
// for none of its state.
[[gnu::noinline]] std::size_t CountFrom(Seeker &seek, const char *first, const char *b, std::size_t n)
{
    const char *at = first;
    // A single occurrence needs no period, nor does a B whose first character
    // does not recur in it: its occurrences cannot overlap, so the next one
    // found from one place on is also the next one from n places on.
    at = seek.From(at + 1);
    if (at == nullptr)
        return 1;
    if (!MayOverlap(b, n)) {
        std::size_t count = 1;
        for (; at != nullptr; at = seek.From(at + n))
            ++count;
        return count;
    }
    const Pattern &p = seek.Period();
    const std::size_t skip = std::min(n, p.periodic ? std::max(p.period, n - p.period) + 1 : p.period);
    std::size_t count = 1;
    while (at != nullptr) {
        ++count;
        if (p.periodic) {
            const char *repeated = at + n;
            while (*repeated == *(repeated - p.period))
                ++repeated;
            const std::size_t more = static_cast<std::size_t>(repeated - (at + n)) / p.period;
            count += more;
            at += more * p.period;
        }
        at = seek.From(at + skip);
    }
    return count;
}

std::size_t CountOccurrences(const char *text, const char *b, std::size_t n)
{
    Seeker seek(text, b, n);
    const char *first = seek.From(text);
    return first == nullptr ? 0 : CountFrom(seek, first, b, n);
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
    if (n == 0)
        return static_cast<unsigned int>(std::strlen(start_string_a) + 1);
    return static_cast<unsigned int>(CountOccurrences(start_string_a, start_string_b, n));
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
    // The rest of A and its terminator move n places toward A's start, a
    // copy that CopyString makes correctly over the overlap.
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
// The count is taken as the pass goes. While every occurrence removed lies
// wholly in the unread rest, it is one of A's own, and the search has seen
// that none of A's starts between the last one and it: the count so far is
// exact up to where the pass has read, once the occurrences of A that start
// inside the one removed are added (B's shift or period says whether any can).
// Such removals never pass the count. The first removal that reaches back
// into the kept part would cut an occurrence that the removals made; from
// there on the rest of A, still as it was, is counted at once and the pass
// stops at that many removals.
//
// Only A's new text up to its terminator is the result: the places behind it,
// up to the old terminator, hold what the pass left there.
void RemoveAllStringBFromStringA(char *start_stringA_index, const char *start_stringB_index) noexcept
{
    const char *const b = start_stringB_index;
    if (*b == '\0')
        return;
    char *const a = start_stringA_index;
    const std::size_t n = std::strlen(b);
    // The rest of A, behind the tail copied in front of it, still ends at A's
    // terminator: one seeker serves the whole pass.
    Seeker seek(a, b, n);
    const char *found = seek.From(a);
    if (found == nullptr)
        return;
    // The nearest place after an occurrence where another can start.
    const bool overlaps = MayOverlap(b, n);
    const Pattern pattern = overlaps ? seek.Period() : Pattern{};
    const std::size_t gap = overlaps ? pattern.period : n;

    std::size_t kept = 0;     // a[0, kept) is the kept part
    std::size_t read = 0;     // a[read, terminator) is not yet read, as it was
    std::size_t counted = 0;  // A's occurrences that start before read
    std::size_t removals = 0;
    std::size_t total = none; // all of A's occurrences, once needed
    for (;;) {
        const std::size_t tail = std::min(kept, n - 1);
        const std::size_t at = static_cast<std::size_t>(found - (a + read - tail));
        const std::size_t start = read - tail + at; // in A as it was
        if (total == none) {
            if (at >= tail) {
                counted += 1;
                if (gap < n)
                    counted += CountWithin(pattern, a + start + gap, strnlen(a + start + gap, 2 * n - 1 - gap));
            } else {
                total = counted + CountOccurrences(a + read, b, n);
            }
        }
        if (removals == total)
            break;
        if (at > tail && kept != read)
            std::memmove(a + kept, a + read, at - tail);
        kept = kept - tail + at;
        read = start + n;
        ++removals;

        // read - kept >= n: the two copies of the tail lie apart.
        const std::size_t next_tail = std::min(kept, n - 1);
        if (next_tail > 16) {
            std::memcpy(a + read - next_tail, a + kept - next_tail, next_tail);
        } else {
            for (std::size_t i = 1; i <= next_tail; ++i)
                a[read - i] = a[kept - i];
        }
        found = seek.From(a + read - next_tail);
        if (found == nullptr)
            break;
    }
    std::memmove(a + kept, a + read, std::strlen(a + read) + 1);
}
