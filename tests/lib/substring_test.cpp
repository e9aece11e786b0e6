// Substring search and removal: fixed cases, the behaviour chosen where B is
// missing, longer than A or empty, texts on read-only pages, several threads
// searching one text, the routines beside the std::string model
// (tests/support/string_reference.h) on seeded random texts, long near-misses
// and runs of overlapping occurrences, and lengths and counts past 16 bits.
// Every A and B of the writable cases sits between guards
// (tests/support/guarded_buffer.h).
#include <cstddef>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "guarded_buffer.h"
#include "string_reference.h"
#include "substring_differential.h"

namespace {

using testing_support::GuardedText;
using testing_support::ReadOnlyText;

struct SearchCase {
    const char *a;
    const char *b;
    unsigned short in;
    std::ptrdiff_t index;
    unsigned int count;
};

const SearchCase search_cases[] = {
    {"hello", "ll", 1, 2, 1},
    {"aaaa", "aa", 1, 0, 3},
    {"hello", "hello", 1, 0, 1},
    {"hello", "xy", 0, 3, 0},
    {"ab", "abc", 0, 0, 0},
    {"hello", "h", 1, 0, 1},
    {"hello", "o", 1, 4, 1},
    {"abcab", "ab", 1, 0, 2},
    {"aab", "ab", 1, 1, 1},
    {"abababa", "aba", 1, 0, 3},
    // A's tail is a leading part of B: no window may reach past A.
    {"xxab", "abc", 0, 1, 0},
    {"xab", "abc", 0, 0, 0},
    {"", "a", 0, 0, 0},
    // An empty B occurs at every position, A's terminator included.
    {"", "", 1, 0, 1},
    {"hello", "", 1, 0, 6},
    // Characters above 127 are compared as 8-bit values like any other.
    {"a\xff\x80\xff\x80", "\xff\x80", 1, 1, 2},
    {"\x80\x80\x80", "\x80\x81", 0, 1, 0},
};

TEST(SubstringSearch, FindsLocatesAndCountsAndLeavesAUnchanged)
{
    for (const SearchCase &c : search_cases) {
        // The guards behind A repeat B, so a read past A would find B there.
        GuardedText a(c.a, c.b);
        GuardedText b(c.b, c.b);
        const char *const read_only = a.data();
        EXPECT_EQ(StringBInStringA(a.data(), b.data()), c.in) << c.a << " / " << c.b;
        EXPECT_EQ(StringBInStringA(read_only, b.data()), c.in) << c.a << " / " << c.b;
        EXPECT_EQ(IndexStringBInStringA(a.data(), b.data()) - a.data(), c.index) << c.a << " / " << c.b;
        EXPECT_EQ(IndexStringBInStringA(read_only, b.data()) - a.data(), c.index) << c.a << " / " << c.b;
        EXPECT_EQ(CountStringBInStringA(a.data(), b.data()), c.count) << c.a << " / " << c.b;
        EXPECT_EQ(CountStringBInStringA(read_only, b.data()), c.count) << c.a << " / " << c.b;
        EXPECT_TRUE(a.Unchanged()) << c.a << " / " << c.b;
        EXPECT_TRUE(b.Unchanged()) << c.a << " / " << c.b;
    }
}

// The same cases with A and B at the end of read-only pages, each followed
// by a page that cannot be read: any write into either, or a read past its
// terminator, kills the test. The C forms are given the read-only A too.
TEST(SubstringSearch, ReadsATextOnReadOnlyPagesAndNothingPastIt)
{
    for (const SearchCase &c : search_cases) {
        const ReadOnlyText a(c.a);
        const ReadOnlyText b(c.b);
        EXPECT_EQ(StringBInStringA(a.data(), b.data()), c.in) << c.a << " / " << c.b;
        EXPECT_EQ(StringBInStringA(a.c_pointer(), b.data()), c.in) << c.a << " / " << c.b;
        EXPECT_EQ(IndexStringBInStringA(a.data(), b.data()) - a.data(), c.index) << c.a << " / " << c.b;
        EXPECT_EQ(IndexStringBInStringA(a.c_pointer(), b.data()) - a.data(), c.index) << c.a << " / " << c.b;
        EXPECT_EQ(CountStringBInStringA(a.data(), b.data()), c.count) << c.a << " / " << c.b;
        EXPECT_EQ(CountStringBInStringA(a.c_pointer(), b.data()), c.count) << c.a << " / " << c.b;
    }
    // String literals lie in read-only memory too.
    EXPECT_EQ(StringBInStringA("hello world", "world"), 1);
    EXPECT_EQ(CountStringBInStringA("hello world", "o"), 2u);
    EXPECT_EQ(*IndexStringBInStringA("hello world", "wo"), 'w');
}

TEST(SubstringRemoval, RemovesTheFirstOrAFixedNumberOfOccurrences)
{
    struct Case {
        const char *a;
        const char *b;
        const char *first_removed;
        const char *all_removed;
    };
    const Case cases[] = {
        {"hello world", "o", "hell world", "hell wrld"},
        {"banana", "an", "bana", "ba"},
        {"xabyab", "ab", "xyab", "xy"},
        // The count is fixed at 1 before 'aabb' loses its 'ab', so the 'ab'
        // formed by the join stays.
        {"aabb", "ab", "ab", "ab"},
        {"hello", "xy", "hello", "hello"},
        {"abab", "ab", "ab", ""},
        {"ab", "ab", "", ""},
        // Three overlapping occurrences, room for only two removals.
        {"aaaa", "aa", "aa", ""},
        {"ab", "abc", "ab", "ab"},
        // Two occurrences counted; the first removal joins a new one, which
        // the second removal takes, so the later counted one stays.
        {"aabbxaabb", "ab", "abxaabb", "xaabb"},
        {"aaabbbab", "ab", "aabbab", "abab"},
    };
    for (const Case &c : cases) {
        GuardedText first(c.a, c.b);
        GuardedText b(c.b, c.b);
        RemoveStringBFromStringA(first.data(), b.data());
        EXPECT_EQ(first.text(), c.first_removed) << c.a << " / " << c.b;
        // The shortened text and its terminator are all that is written.
        EXPECT_TRUE(first.UnchangedFrom(std::string(c.first_removed).size() + 1)) << c.a << " / " << c.b;

        GuardedText all(c.a, c.b);
        RemoveAllStringBFromStringA(all.data(), b.data());
        EXPECT_EQ(all.text(), c.all_removed) << c.a << " / " << c.b;
        EXPECT_TRUE(all.GuardsIntact()) << c.a << " / " << c.b;
        EXPECT_TRUE(b.Unchanged()) << c.a << " / " << c.b;
    }
}

TEST(SubstringRemoval, LeavesAUnchangedWhenBDoesNotOccur)
{
    // The search's fallback position is A's last window; cutting it out would
    // lose 'lo' here.
    GuardedText a("hello", "lo");
    RemoveStringBFromStringA(a.data(), "xy");
    EXPECT_TRUE(a.Unchanged());
    RemoveAllStringBFromStringA(a.data(), "xy");
    EXPECT_TRUE(a.Unchanged());

    // 'aaa' holds 'aa' twice, overlapping; the second removal finds nothing.
    GuardedText overlapping("aaa", "a");
    RemoveAllStringBFromStringA(overlapping.data(), "aa");
    EXPECT_EQ(overlapping.text(), "a");
    EXPECT_TRUE(overlapping.GuardsIntact());
}

TEST(IndexStringBInStringA, GivesTheStartOfAWhenAIsShorterThanB)
{
    for (const char *text : {"", "a", "ab"}) {
        GuardedText a(text, "abc");
        EXPECT_EQ(IndexStringBInStringA(a.data(), "abc"), a.data()) << '"' << text << '"';
        EXPECT_TRUE(a.Unchanged());
    }
}

TEST(SubstringRoutines, EmptyBOccursAtEveryPositionAndRemovesNothing)
{
    for (const char *text : {"", "a", "hello"}) {
        GuardedText a(text, "x");
        GuardedText b("", "x");
        EXPECT_EQ(StringBInStringA(a.data(), b.data()), 1) << '"' << text << '"';
        EXPECT_EQ(IndexStringBInStringA(a.data(), b.data()), a.data()) << '"' << text << '"';
        EXPECT_EQ(CountStringBInStringA(a.data(), b.data()), StringLenght(text) + 1u) << '"' << text << '"';
        EXPECT_TRUE(a.Unchanged());
        RemoveStringBFromStringA(a.data(), b.data());
        EXPECT_TRUE(a.Unchanged());
        RemoveAllStringBFromStringA(a.data(), b.data());
        EXPECT_TRUE(a.Unchanged());
        EXPECT_TRUE(b.Unchanged());
    }
}

// Several threads search and count in one shared writable text at once, each
// with its own B, through the C forms. A search that wrote into the text,
// even for a moment, would be a data race (reported under ThreadSanitizer),
// and another thread could meet the planted NUL and answer wrongly.
TEST(SubstringSearch, ThreadsSearchingOneTextAllAnswerRight)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "abcab" + std::string(static_cast<std::size_t>(i % 7), 'a') + "cba";
    std::vector<char> shared(text.begin(), text.end());
    shared.push_back('\0');

    const std::vector<std::string> patterns = {"abc", "cab", "aaaa", "bca", "cbaab", "aaaaaaa", "x", "ab", ""};
    struct Expected {
        unsigned short in;
        std::size_t index;
        unsigned int count;
    };
    std::vector<Expected> expected;
    for (const std::string &b : patterns)
        expected.push_back({static_cast<unsigned short>(string_reference::Occurs(text, b) ? 1 : 0),
                            string_reference::Index(text, b),
                            static_cast<unsigned int>(string_reference::Count(text, b))});

    constexpr int thread_count = 8;
    std::vector<int> wrong(thread_count, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                const std::size_t k = static_cast<std::size_t>(t + round) % patterns.size();
                const char *const b = patterns[k].c_str();
                char *const a = shared.data();
                if (StringBInStringA(a, b) != expected[k].in ||
                    IndexStringBInStringA(a, b) != a + expected[k].index ||
                    CountStringBInStringA(a, b) != expected[k].count)
                    ++wrong[static_cast<std::size_t>(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    EXPECT_EQ(std::string(shared.data()), text);
}

// ---- Beside the references ---------------------------------------------------

using substring_differential::Describe;
using substring_differential::ExpectSameAsModel;
using substring_differential::RandomText;
using substring_differential::Repeat;

// Short texts over two or three letters, where occurrences overlap and
// removals join new ones: every periodic and non-periodic B of up to 6
// letters meets many A.
TEST(SubstringRoutines, AgreeWithTheModelOnShortRandomTexts)
{
    std::mt19937 random(20240506u);
    std::uniform_int_distribution<std::size_t> a_length(0, 14), b_length(0, 6);
    for (int round = 0; round < 6000 && !HasFailure(); ++round) {
        const std::string alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc" : "a\xff";
        const std::string a = RandomText(random, alphabet, a_length(random));
        const std::string b = RandomText(random, alphabet, b_length(random));
        const std::string guard = RandomText(random, alphabet, 7) + alphabet[round % alphabet.size()];
        ExpectSameAsModel(a, b, guard, "A '" + a + "', B '" + b + "'");
    }
}

// Texts of 0, 1, 255 and 256 characters, the length a string holds and one
// past it, with B cut out of A (so it occurs) or random.
TEST(SubstringRoutines, AgreeWithTheModelAtTheLengthsOfAString)
{
    std::mt19937 random(65535u);
    for (const std::size_t length : {0u, 1u, 255u, 256u}) {
        for (int round = 0; round < 60 && !HasFailure(); ++round) {
            const std::string alphabet = round % 2 == 0 ? "ab" : "abcd";
            const std::string a = RandomText(random, alphabet, length);
            std::string b = RandomText(random, alphabet, static_cast<std::size_t>(round % 9));
            if (round % 3 == 0 && b.size() <= a.size())
                b = a.substr(std::uniform_int_distribution<std::size_t>(0, a.size() - b.size())(random), b.size());
            ExpectSameAsModel(a, b, alphabet, "length " + std::to_string(length) + ", B '" + b + "'");
        }
    }
}

// The worst cases of a search window by window, at 4,095 characters (65,535
// in the slow test): long near-misses, a B half as long as A, and removals by
// the thousand.
TEST(SubstringRoutines, AgreeWithTheModelOnLongNearMisses)
{
    const std::size_t n = 4095;
    struct Case {
        std::string a, b;
    };
    const Case cases[] = {
        {std::string(n, 'a'), std::string(127, 'a') + 'b'},
        {std::string(n, 'a'), std::string(n / 2, 'a') + 'b'},
        {std::string(n, 'a'), std::string(n / 2, 'a')},
        {std::string(n, 'a'), "a"},
        {Repeat("ab", n / 2), "ab"},
        {Repeat("ab", n / 2) + 'a', "aba"},
        {std::string(n / 2, 'a') + std::string(n / 2, 'b'), "ab"},
        {Repeat("aab", n / 3), "ab"},
        {Repeat("abc", n / 3), "abcabcabd"},
        {std::string(n - 1, 'a') + 'b', std::string(200, 'a') + 'b'},
    };
    for (const Case &c : cases)
        ExpectSameAsModel(c.a, c.b, c.b, Describe(c.a, c.b));
}

// B longer than 256 characters, which is sought with its period found once
// for the whole routine: B cut out of A (so it occurs, often overlapping
// itself), the same B with its first, last or middle character changed, B
// repeating a short period inside A's runs of it, and B whose first or last
// character A never holds.
TEST(SubstringRoutines, AgreeWithTheModelOnBsLongerThan256)
{
    std::mt19937 random(257u);
    const std::string periods[] = {"a", "ab", "aab", "abcab"};
    for (int round = 0; round < 90 && !HasFailure(); ++round) {
        const std::string alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc" : "aaab";
        const std::string &period = periods[static_cast<std::size_t>(round) % std::size(periods)];
        std::string a = round % 2 == 0 ? RandomText(random, alphabet, 1200)
                                       : Repeat(period, 300 / period.size()) + RandomText(random, alphabet, 20) +
                                             Repeat(period, 500 / period.size());
        const std::size_t length = std::uniform_int_distribution<std::size_t>(257, 600)(random);
        std::string b = a.substr(std::uniform_int_distribution<std::size_t>(0, a.size() - length)(random), length);
        switch (round % 6) {
        case 1: b[0] = b[0] == 'a' ? 'b' : 'a'; break;
        case 2: b.back() = 'x'; break;
        case 3: b[length / 2] = b[length / 2] == 'a' ? 'c' : 'a'; break;
        case 4: b = Repeat(period, length / period.size() + 1); break;
        case 5: b = 'x' + b; break;
        default: break;
        }
        ExpectSameAsModel(a, b, period, Describe(a, b) + ", round " + std::to_string(round));
    }
}

// Every A of up to 12 letters over 'ab' against every B of up to 4: the count
// and the removals beside the model, where removals join new occurrences out
// of the kept text and the rest in every way two letters allow.
TEST(SubstringRoutines, CountAndRemovalsAsTheModelOnEveryShortTextOfTwoLetters)
{
    const auto text = [](unsigned bits, unsigned length) {
        std::string letters(length, 'a');
        for (unsigned i = 0; i < length; ++i)
            letters[i] = (bits >> i & 1u) != 0 ? 'b' : 'a';
        return letters;
    };
    for (unsigned b_length = 1; b_length <= 4; ++b_length) {
        for (unsigned b_bits = 0; b_bits < 1u << b_length; ++b_bits) {
            const std::string b = text(b_bits, b_length);
            for (unsigned a_length = 0; a_length <= 12; ++a_length) {
                for (unsigned a_bits = 0; a_bits < 1u << a_length; ++a_bits) {
                    const std::string a = text(a_bits, a_length);
                    std::string removed = a;
                    RemoveAllStringBFromStringA(removed.data(), b.c_str());
                    ASSERT_EQ(std::string(removed.c_str()), string_reference::RemoveAll(a, b)) << a << " less " << b;
                    ASSERT_EQ(CountStringBInStringA(a.c_str(), b.c_str()), string_reference::Count(a, b)) << a << ", " << b;
                }
            }
        }
    }
}

// Runs of overlapping occurrences of a periodic B, broken at every place: A
// repeats B's period for a while, then a character breaks the repetition and
// the period starts again, shifted or not. A count that skipped too far after
// a run would miss an occurrence that starts inside it; one that did not skip
// would still count right, and the long runs show its cost in the time.
TEST(SubstringRoutines, AgreeWithTheModelOnRunsOfOverlappingOccurrences)
{
    std::mt19937 random(1234567u);
    const std::string periods[] = {"a", "ab", "aab", "abaab", "abcab", "aaaab"};
    for (int round = 0; round < 3000 && !HasFailure(); ++round) {
        const std::string &period = periods[static_cast<std::size_t>(round) % std::size(periods)];
        std::uniform_int_distribution<std::size_t> repeats(0, 8), cut(0, period.size() - 1);
        std::string a;
        for (int piece = 0; piece < 4; ++piece) {
            a += Repeat(period, repeats(random)) + period.substr(0, cut(random));
            if (random() % 2 == 0)
                a += round % 2 == 0 ? 'x' : period[cut(random)];
        }
        const std::string b = Repeat(period, 1 + repeats(random) % 3) + period.substr(0, cut(random));
        ExpectSameAsModel(a, b, period, "A '" + a + "', B '" + b + "'");
    }
}

// Lengths and counts are as wide as the text: B is sought whole and counted
// in full on each side of 65,535 and 65,536 characters. In 16 bits a B of
// 65,536 characters was sought as an empty one and one of 65,537 as its
// first character, and counts and the removals they set wrapped at 65,536.
TEST(SubstringRoutines, LengthsAndCountsOnEachSideOfSixteenBits)
{
    const std::string y65535(65535, 'y');
    const std::string y65536(65536, 'y');
    struct Case {
        std::string a, b;
        unsigned short in;
        std::size_t index;
        unsigned int count;
        std::string first_removed, all_removed;
    };
    const Case cases[] = {
        // B longer than A: no window.
        {"hello", y65535, 0, 0, 0, "hello", "hello"},
        {"hello", y65536, 0, 0, 0, "hello", "hello"},
        {"xxab", 'a' + y65536, 0, 0, 0, "xxab", "xxab"},
        // B occurs once.
        {"xx" + y65535, y65535, 1, 2, 1, "xx", "xx"},
        {"xx" + y65536 + "z", y65536, 1, 2, 1, "xxz", "xxz"},
        {"q" + y65536 + "q", y65536, 1, 1, 1, "qq", "qq"},
        // B does not occur; only its first character does.
        {"qxq", 'x' + std::string(65534, 'y'), 0, 0, 0, "qxq", "qxq"},
        {"qxq", 'x' + y65536, 0, 0, 0, "qxq", "qxq"},
        // 65,535 and 65,536 occurrences, and as many removals.
        {std::string(65535, 'a'), "a", 1, 0, 65535, std::string(65534, 'a'), ""},
        {std::string(65536, 'a'), "a", 1, 0, 65536, std::string(65535, 'a'), ""},
        {std::string(65536, 'a'), "aa", 1, 0, 65535, std::string(65534, 'a'), ""},
        {std::string(65537, 'a'), "aa", 1, 0, 65536, std::string(65535, 'a'), "a"},
        {'x' + std::string(65536, 'a'), "a", 1, 1, 65536, 'x' + std::string(65535, 'a'), "x"},
        // An empty B occurs at every position, A's terminator included.
        {std::string(65534, 'a'), "", 1, 0, 65535, std::string(65534, 'a'), std::string(65534, 'a')},
        {std::string(65535, 'a'), "", 1, 0, 65536, std::string(65535, 'a'), std::string(65535, 'a')},
        {std::string(70000, 'a'), "", 1, 0, 70001, std::string(70000, 'a'), std::string(70000, 'a')},
    };
    for (const Case &c : cases) {
        const std::string where = "A of " + std::to_string(c.a.size()) + ", B of " + std::to_string(c.b.size());
        EXPECT_EQ(StringBInStringA(c.a.c_str(), c.b.c_str()), c.in) << where;
        EXPECT_EQ(static_cast<std::size_t>(IndexStringBInStringA(c.a.c_str(), c.b.c_str()) - c.a.c_str()), c.index)
            << where;
        EXPECT_EQ(CountStringBInStringA(c.a.c_str(), c.b.c_str()), c.count) << where;
        GuardedText first(c.a, "ab");
        RemoveStringBFromStringA(first.data(), c.b.c_str());
        // Compared as a truth value: a failure shows lengths, not 65,536 letters.
        EXPECT_TRUE(first.text() == c.first_removed) << where << ": " << first.text().size() << " characters left";
        EXPECT_TRUE(first.UnchangedFrom(c.first_removed.size() + 1)) << where;
        GuardedText all(c.a, "ab");
        RemoveAllStringBFromStringA(all.data(), c.b.c_str());
        EXPECT_TRUE(all.text() == c.all_removed) << where << ": " << all.text().size() << " characters left";
        EXPECT_TRUE(all.GuardsIntact()) << where;
    }
}

} // namespace
