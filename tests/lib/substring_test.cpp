// Substring search and removal: fixed cases, the behaviour chosen where B is
// missing, longer than A or empty, and a seeded comparison with a plain
// std::string reference. Every A and B sits between guard bytes, so a write
// outside a string shows as changed guards, and under AddressSanitizer the
// guards are poisoned, so a read outside one stops the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "Lib.h"

#if defined(__SANITIZE_ADDRESS__)
#define SUBSTRING_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUBSTRING_TEST_ASAN 1
#endif
#endif
#ifdef SUBSTRING_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// A NUL-terminated copy of a text between two guards, each filled by
// repeating a pattern. The pattern is ordinary text on purpose: a scan that
// read past A's terminator would find characters there that can match B.
class Guarded {
public:
    static constexpr std::size_t kGuard = 16;

    Guarded(const std::string &text, const std::string &pattern)
        : size_(text.size() + 1), bytes_(kGuard + size_ + kGuard)
    {
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            bytes_[i] = pattern.empty() ? '#' : pattern[i % pattern.size()];
        text.copy(data(), text.size());
        data()[text.size()] = '\0';
        original_ = bytes_;
        Poison(true);
    }
    ~Guarded() { Poison(false); }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;

    // The string starts on a 16-byte boundary of the heap block, so the whole
    // front guard can be poisoned.
    char *data() { return bytes_.data() + kGuard; }
    std::string text() { return data(); }
    // True when no byte of the block differs from the one written at first.
    bool Unchanged()
    {
        Poison(false);
        const bool same = bytes_ == original_;
        Poison(true);
        return same;
    }
    // True when neither guard differs from the one written at first.
    bool GuardsIntact()
    {
        Poison(false);
        bool same = true;
        for (std::size_t i = 0; i < bytes_.size(); ++i)
            if ((i < kGuard || i >= kGuard + size_) && bytes_[i] != original_[i])
                same = false;
        Poison(true);
        return same;
    }

private:
    void Poison(bool on)
    {
#ifdef SUBSTRING_TEST_ASAN
        if (on) {
            ASAN_POISON_MEMORY_REGION(bytes_.data(), kGuard);
            ASAN_POISON_MEMORY_REGION(data() + size_, kGuard);
        } else {
            ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), bytes_.size());
        }
#else
        (void)on;
#endif
    }

    std::size_t size_;
    std::vector<char> bytes_;
    std::vector<char> original_;
};

// The reference, on std::string.
std::size_t ReferenceCount(const std::string &a, const std::string &b)
{
    if (a.size() < b.size())
        return 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i + b.size() <= a.size(); ++i)
        count += a.compare(i, b.size(), b) == 0 ? 1 : 0;
    return count;
}
std::size_t ReferenceIndex(const std::string &a, const std::string &b)
{
    const std::size_t found = a.find(b);
    if (found != std::string::npos)
        return found;
    return a.size() >= b.size() ? a.size() - b.size() : 0;
}
std::string ReferenceRemoveFirst(std::string a, const std::string &b)
{
    const std::size_t found = a.find(b);
    if (found != std::string::npos)
        a.erase(found, b.size());
    return a;
}
std::string ReferenceRemoveAll(std::string a, const std::string &b)
{
    const std::size_t removals = ReferenceCount(a, b);
    for (std::size_t i = 0; i < removals; ++i)
        a = ReferenceRemoveFirst(a, b);
    return a;
}

struct SearchCase {
    const char *a;
    const char *b;
    unsigned short in;
    std::ptrdiff_t index;
    unsigned int count;
};

TEST(SubstringSearch, FindsLocatesAndCountsAndLeavesAUnchanged)
{
    const SearchCase cases[] = {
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
    };
    for (const SearchCase &c : cases) {
        // The guards behind A repeat B, so a read past A would find B there.
        Guarded a(c.a, c.b);
        Guarded b(c.b, c.b);
        EXPECT_EQ(StringBInStringA(a.data(), b.data()), c.in) << c.a << " / " << c.b;
        EXPECT_EQ(IndexStringBInStringA(a.data(), b.data()) - a.data(), c.index) << c.a << " / " << c.b;
        EXPECT_EQ(CountStringBInStringA(a.data(), b.data()), c.count) << c.a << " / " << c.b;
        EXPECT_TRUE(a.Unchanged()) << c.a << " / " << c.b;
        EXPECT_TRUE(b.Unchanged()) << c.a << " / " << c.b;
    }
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
    };
    for (const Case &c : cases) {
        Guarded first(c.a, c.b);
        Guarded b(c.b, c.b);
        RemoveStringBFromStringA(first.data(), b.data());
        EXPECT_EQ(first.text(), c.first_removed) << c.a << " / " << c.b;
        EXPECT_TRUE(first.GuardsIntact()) << c.a << " / " << c.b;

        Guarded all(c.a, c.b);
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
    Guarded a("hello", "lo");
    RemoveStringBFromStringA(a.data(), "xy");
    EXPECT_TRUE(a.Unchanged());

    // 'aaa' holds 'aa' twice, overlapping; the second removal finds nothing.
    Guarded overlapping("aaa", "a");
    RemoveAllStringBFromStringA(overlapping.data(), "aa");
    EXPECT_EQ(overlapping.text(), "a");
    EXPECT_TRUE(overlapping.GuardsIntact());
}

TEST(IndexStringBInStringA, GivesTheStartOfAWhenAIsShorterThanB)
{
    for (const char *text : {"", "a", "ab"}) {
        Guarded a(text, "abc");
        EXPECT_EQ(IndexStringBInStringA(a.data(), "abc"), a.data()) << '"' << text << '"';
        EXPECT_TRUE(a.Unchanged());
    }
}

TEST(SubstringRoutines, EmptyBOccursAtEveryPositionAndRemovesNothing)
{
    for (const char *text : {"", "a", "hello"}) {
        // Taken as written, the scan of an empty B would test the character
        // before A; any read of a guard stops a sanitized run.
        Guarded a(text, "x");
        Guarded b("", "x");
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

TEST(IndexStringBInStringA, ReadOnlyFormScansAStringLiteral)
{
    // A string literal lives in read-only memory: a single write into it
    // would crash the test.
    static const char text[] = "hello";
    EXPECT_EQ(IndexStringBInStringA(text, "ll"), text + 2);
    EXPECT_EQ(IndexStringBInStringA(text, "hello"), text);
    EXPECT_EQ(IndexStringBInStringA(text, "o"), text + 4);
    EXPECT_EQ(IndexStringBInStringA(text, "xy"), text + 3);
    EXPECT_EQ(IndexStringBInStringA(text, "hello!"), text);
    EXPECT_EQ(IndexStringBInStringA(text, ""), text);
    EXPECT_EQ(IndexStringBInStringA("", "a"), IndexStringBInStringA("", ""));
}

std::string RandomText(std::mt19937 &random, const std::string &alphabet, std::size_t max_length)
{
    std::string text(std::uniform_int_distribution<std::size_t>(0, max_length)(random), ' ');
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (char &c : text)
        c = alphabet[letter(random)];
    return text;
}

TEST(SubstringRoutines, AgreeWithAStdStringReference)
{
    std::mt19937 random(20240506u);
    for (int round = 0; round < 4000 && !HasFailure(); ++round) {
        const std::string alphabet = round % 2 == 0 ? "ab" : "abc";
        const std::string a = RandomText(random, alphabet, 10);
        const std::string b = RandomText(random, alphabet, 4);
        const std::string guard = RandomText(random, alphabet, 7) + alphabet[round % alphabet.size()];
        const std::string where = "A '" + a + "', B '" + b + "'";
        Guarded guarded_b(b, guard);

        Guarded searched(a, guard);
        char *const start = searched.data();
        const std::ptrdiff_t index = IndexStringBInStringA(start, guarded_b.data()) - start;
        EXPECT_EQ(StringBInStringA(start, guarded_b.data()), a.find(b) != std::string::npos ? 1 : 0) << where;
        EXPECT_EQ(index, static_cast<std::ptrdiff_t>(ReferenceIndex(a, b))) << where;
        EXPECT_EQ(IndexStringBInStringA(static_cast<const char *>(start), guarded_b.data()) - start, index)
            << where;
        EXPECT_EQ(CountStringBInStringA(start, guarded_b.data()), ReferenceCount(a, b)) << where;
        EXPECT_TRUE(searched.Unchanged()) << where;

        Guarded first(a, guard);
        RemoveStringBFromStringA(first.data(), guarded_b.data());
        EXPECT_EQ(first.text(), ReferenceRemoveFirst(a, b)) << where;
        EXPECT_TRUE(first.GuardsIntact()) << where;

        Guarded all(a, guard);
        RemoveAllStringBFromStringA(all.data(), guarded_b.data());
        EXPECT_EQ(all.text(), ReferenceRemoveAll(a, b)) << where;
        EXPECT_TRUE(all.GuardsIntact()) << where;
        EXPECT_TRUE(guarded_b.Unchanged()) << where;
    }
}

} // namespace
