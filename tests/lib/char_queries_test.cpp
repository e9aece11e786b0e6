// Character queries: membership, first position in an inclusive range,
// counting, the most frequent character, reversal and parenthesis balance.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Lib.h"

namespace {

TEST(CharInString, FindsCharactersAndTheTerminator)
{
    struct Case {
        const char *text;
        char c;
        unsigned short expected;
    };
    const Case cases[] = {
        {"hello", 'l', 1}, {"hello", 'h', 1}, {"hello", 'o', 1}, {"hello", 'z', 0},
        {"", 'x', 0},      {"", '\0', 1},     {"hello", '\0', 1},
        {"a\xff", '\xff', 1}, {"a\x7f", '\xff', 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharInString(c.text, c.c), c.expected) << '"' << c.text << "\" and code " << int(c.c);
}

TEST(IndexCharInPointers, SearchesTheInclusiveRange)
{
    char text[] = "abcabc";
    struct Case {
        int start, end;
        char c;
        int expected;
    };
    const Case cases[] = {
        {0, 5, 'b', 1}, {0, 5, 'z', 6}, {0, 5, 'a', 0}, {1, 5, 'a', 3},
        // The end position is part of the range.
        {0, 2, 'c', 2}, {0, 1, 'c', 2},
        // End before start: only the start is examined.
        {3, 1, 'a', 3}, {3, 1, 'z', 4}, {3, 1, 'b', 4},
        // The terminator lies outside the range and is not looked for.
        {0, 5, '\0', 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexCharInPointers(text + c.start, text + c.end, c.c) - text, c.expected)
            << "[" << c.start << ", " << c.end << "] and '" << c.c << "'";
}

TEST(IndexCharInPointers, TreatsNulsInsideTheRangeAsCharacters)
{
    char buffer[] = {'a', '\0', 'b', '\0', 'c'};
    EXPECT_EQ(IndexCharInPointers(buffer, buffer + 4, 'c'), buffer + 4);
    EXPECT_EQ(IndexCharInPointers(buffer, buffer + 4, '\0'), buffer + 1);
    EXPECT_EQ(IndexCharInPointers(buffer + 2, buffer + 4, '\0'), buffer + 3);
    // The read-only overload gives the same positions.
    const char *read_only = buffer;
    EXPECT_EQ(IndexCharInPointers(read_only, read_only + 4, 'c'), read_only + 4);
}

TEST(CountCharInString, CountsEqualCharacters)
{
    struct Case {
        const char *text;
        char c;
        unsigned short expected;
    };
    const Case cases[] = {
        {"banana", 'a', 3}, {"banana", 'b', 1}, {"banana", 'z', 0},
        {"", 'a', 0},       {"banana", '\0', 0}, {"\xff\xff-", '\xff', 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CountCharInString(c.text, &c.c), c.expected) << '"' << c.text << "\" and code " << int(c.c);
}

TEST(MaxCountCharInString, GivesTheCountOfTheMostFrequentCharacter)
{
    struct Case {
        const char *text;
        unsigned int expected;
    };
    const Case cases[] = {
        {"banana", 3}, {"aba", 2}, {"abc", 1}, {"mississippi", 4}, {"", 0},
        {"x", 1},      {"abab", 2}, {"zzzz", 4},
        // The most frequent character occurs last, after its rivals.
        {"abcbcc", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaxCountCharInString(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ReverseString, ReversesInPlaceAndLeavesTheRestOfTheBuffer)
{
    const char *const cases[][2] = {
        {"abcd", "dcba"}, {"abc", "cba"}, {"ab", "ba"}, {"a", "a"}, {"", ""}, {"racecar", "racecar"},
    };
    for (const auto &c : cases) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c[0]);
        ReverseString(buffer);
        EXPECT_STREQ(buffer, c[1]);
        for (std::size_t i = std::strlen(c[0]) + 1; i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " behind \"" << c[0] << '"';
    }
}

TEST(ValidParenthesesTemplate, ChecksTheBalance)
{
    struct Case {
        const char *text;
        unsigned short expected;
    };
    const Case cases[] = {
        {"", 1},      {"(a)", 1},  {"a(b)c", 1}, {"()()", 1}, {"abc", 1}, {"((x)(y))", 1},
        {"(()", 0},   {")(", 0},   {"(", 0},     {")", 0},
        // The ')' that closes nothing ends the walk, so the later '(' cannot
        // bring the balance back to 0.
        {"())(", 0},  {"a)b(", 0},
        // Only round parentheses count.
        {"[{<", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValidParenthesesTemplate(c.text), c.expected) << '"' << c.text << '"';
}

TEST(ValidParenthesesTemplate, DeepNestingIsNotCarriedRoundTo0)
{
    // 65536 unclosed '(' would wrap a 16-bit balance back to 0.
    const std::string open(65536, '(');
    EXPECT_EQ(ValidParenthesesTemplate(open.c_str()), 0);
    EXPECT_EQ(ValidParenthesesTemplate((open + std::string(65536, ')')).c_str()), 1);
}

} // namespace
