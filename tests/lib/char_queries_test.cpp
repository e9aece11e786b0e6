// Character queries: membership, first position in an inclusive range,
// counting, the most frequent character, reversal and parenthesis balance.
// The queries are asked of writable texts and of the same texts at the end of
// read-only pages followed by a page that cannot be read.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Lib.h"
#include "guarded_buffer.h"
#include "string_reference.h"

namespace {

using testing_support::GuardedText;
using testing_support::ReadOnlyText;
namespace literal = string_reference::literal;

std::string RandomText(std::mt19937 &random, const std::string &alphabet, std::size_t length)
{
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::string text(length, ' ');
    for (char &c : text)
        c = alphabet[letter(random)];
    return text;
}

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
        // Bytes from 0x80 up, negative as a signed char, neither end the walk nor match another byte.
        {"a\x80z", 'z', 1},  {"\xc3\xa9x", 'x', 1}, {"\x80\x90", '\x90', 1}, {"\x80", '\x80', 1},
        {"abc", '\x80', 0},  {"\x81\xfe", '\x80', 0}, {"\x80\x80", '\0', 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CharInString(c.text, c.c), c.expected) << '"' << c.text << "\" and code " << int(c.c);
        const ReadOnlyText read_only(c.text);
        EXPECT_EQ(CharInString(read_only.data(), c.c), c.expected) << '"' << c.text << "\" and code " << int(c.c);
    }
}

TEST(IndexCharInPointers, SearchesTheInclusiveRange)
{
    char text[] = "abcabc";
    const ReadOnlyText read_only(text);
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
    for (const Case &c : cases) {
        EXPECT_EQ(IndexCharInPointers(text + c.start, text + c.end, c.c) - text, c.expected)
            << "[" << c.start << ", " << c.end << "] and '" << c.c << "'";
        EXPECT_EQ(IndexCharInPointers(read_only.data() + c.start, read_only.data() + c.end, c.c) - read_only.data(),
                  c.expected)
            << "[" << c.start << ", " << c.end << "] and '" << c.c << "'";
        EXPECT_EQ(IndexCharInPointers(read_only.c_pointer() + c.start, read_only.c_pointer() + c.end, c.c) -
                      read_only.data(),
                  c.expected)
            << "[" << c.start << ", " << c.end << "] and '" << c.c << "'";
    }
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
    for (const Case &c : cases) {
        EXPECT_EQ(CountCharInString(c.text, &c.c), c.expected) << '"' << c.text << "\" and code " << int(c.c);
        const ReadOnlyText read_only(c.text), sought(std::string(1, c.c));
        EXPECT_EQ(CountCharInString(read_only.data(), sought.data()), c.expected)
            << '"' << c.text << "\" and code " << int(c.c);
    }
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
    for (const Case &c : cases) {
        EXPECT_EQ(MaxCountCharInString(c.text), c.expected) << '"' << c.text << '"';
        const ReadOnlyText read_only(c.text);
        EXPECT_EQ(MaxCountCharInString(read_only.data()), c.expected) << '"' << c.text << '"';
    }
}

// Beside the count from each position to the end, the routine's definition,
// and the std::string model, on seeded random texts, 8-bit characters
// included, at the lengths of a string and one past it.
TEST(MaxCountCharInString, AgreesWithCountingFromEachPosition)
{
    std::mt19937 random(4095u);
    const std::string alphabets[] = {"a", "ab", "abc", "\x01\x7f\x80\xff", "mississippi"};
    for (const std::size_t length : {0u, 1u, 2u, 7u, 255u, 256u, 4095u}) {
        for (const std::string &alphabet : alphabets) {
            std::string text(length, ' ');
            std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
            for (char &c : text)
                c = alphabet[letter(random)];
            const unsigned int most = MaxCountCharInString(text.c_str());
            EXPECT_EQ(most, string_reference::literal::MaxCountCharInString(text.c_str()))
                << "length " << length << " over '" << alphabet << "'";
            EXPECT_EQ(most, string_reference::MostFrequentCount(text)) << "length " << length << " over '" << alphabet << "'";
        }
    }
}

// The true count on each side of 65,535 occurrences: counted in 16 bits the
// largest count from some position to the end stopped at 65,535.
TEST(MaxCountCharInString, TrueCountsOnEachSideOfSixteenBits)
{
    struct Case {
        std::string text;
        unsigned int expected;
    };
    const Case cases[] = {
        {std::string(65535, 'a'), 65535},
        {std::string(65534, 'a') + "bab", 65535},
        {std::string(65536, 'a'), 65536},
        {"b" + std::string(65536, 'a') + "b", 65536},
        {std::string(70000, 'a') + std::string(3, 'b'), 70000},
        {std::string(65536, '\xff') + std::string(65537, '\x01'), 65537},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaxCountCharInString(c.text.c_str()), c.expected) << "length " << c.text.size();
}

// CountCharInString's result is 16-bit: past 65,535 the count modulo 65,536.
TEST(CountCharInString, SixteenBitCountPastSixtyFiveThousand)
{
    const char a = 'a';
    EXPECT_EQ(CountCharInString(std::string(65535, 'a').c_str(), &a), 65535);
    EXPECT_EQ(CountCharInString(std::string(65536, 'a').c_str(), &a), 0);
    EXPECT_EQ(CountCharInString((std::string(65537, 'a') + "bb").c_str(), &a), 1);
}

TEST(ReverseString, ReversesInPlaceAndLeavesTheRestOfTheBuffer)
{
    const char *const cases[][2] = {
        {"abcd", "dcba"}, {"abc", "cba"}, {"ab", "ba"}, {"a", "a"}, {"", ""}, {"racecar", "racecar"},
    };
    for (const auto &c : cases) {
        // Room behind the string: nothing past its terminator is written.
        const std::string text = c[0];
        GuardedText buffer(text + '\0' + "zzzz", "#");
        ReverseString(buffer.data());
        EXPECT_EQ(buffer.text(), c[1]);
        EXPECT_TRUE(buffer.UnchangedFrom(text.size())) << '"' << c[0] << '"';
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
    for (const Case &c : cases) {
        EXPECT_EQ(ValidParenthesesTemplate(c.text), c.expected) << '"' << c.text << '"';
        const ReadOnlyText read_only(c.text);
        EXPECT_EQ(ValidParenthesesTemplate(read_only.data()), c.expected) << '"' << c.text << '"';
    }
}

// The whole string reversed at every length, on each side of 65,535 and
// 65,536 characters: with a 16-bit length, 65,536 characters were left as
// they were and 65,537 reversed as a string of one.
TEST(ReverseString, ReversesTheWholeStringPastSixteenBits)
{
    for (const std::size_t length : {65534u, 65535u, 65536u, 65537u, 131075u}) {
        std::string text(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = static_cast<char>('a' + i % 23 + i / 65536);
        std::string expected(text.rbegin(), text.rend());
        GuardedText buffer(text, "#");
        ReverseString(buffer.data());
        EXPECT_TRUE(buffer.text() == expected) << "length " << length;
        EXPECT_TRUE(buffer.UnchangedFrom(length)) << "length " << length;
    }
}

// The depth is as wide as the text: past 32,767, and past 65,535 where a
// 16-bit balance would reach -1 and end the walk, it neither wraps nor stops.
TEST(ValidParenthesesTemplate, DepthsPastSixteenBits)
{
    for (const std::size_t depth : {32767u, 32768u, 65535u, 65536u}) {
        const std::string open(depth, '(');
        const std::string close(depth, ')');
        EXPECT_EQ(ValidParenthesesTemplate((open + close).c_str()), 1) << "depth " << depth;
        EXPECT_EQ(ValidParenthesesTemplate((open + close + ")").c_str()), 0) << "depth " << depth;
        EXPECT_EQ(ValidParenthesesTemplate((open + close.substr(1)).c_str()), 0) << "depth " << depth;
    }
}

TEST(ValidParenthesesTemplate, DeepNestingIsNotCarriedRoundTo0)
{
    // 65536 unclosed '(' would wrap a 16-bit balance back to 0.
    const std::string open(65536, '(');
    EXPECT_EQ(ValidParenthesesTemplate(open.c_str()), 0);
    EXPECT_EQ(ValidParenthesesTemplate((open + std::string(65536, ')')).c_str()), 1);
}

// The queries beside their literal loops (tests/support/string_reference.h)
// on seeded random texts of every length up to 300 and on each side of 4,096
// and 65,536, over alphabets with 8-bit characters. Every character of the
// alphabet is sought, and the NUL and one that does not occur. The ranges of
// IndexCharInPointers hold NULs and run in both directions; a text reversed
// on the page or in a guarded buffer must leave every byte behind it.
TEST(CharacterQueries, AsTheLiteralLoopsOnRandomTexts)
{
    std::mt19937 random(2027u);
    const std::string alphabets[] = {"ab", std::string("a\x80\xff\0", 4), "abcdefgh"};
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {4095u, 4096u, 4097u, 65535u, 65536u, 65537u})
        lengths.push_back(length);
    for (const std::size_t length : lengths) {
        for (const std::string &alphabet : alphabets) {
            const std::string range = RandomText(random, alphabet, length);
            const std::string text = range.c_str();
            const std::string where = "length " + std::to_string(length) + " over '" + alphabet + "'";
            const ReadOnlyText page(text);
            for (const char c : alphabet + std::string(1, '\0') + 'z') {
                ASSERT_EQ(CharInString(page.data(), c), literal::CharInString(text.c_str(), c)) << where << int(c);
                ASSERT_EQ(CountCharInString(page.data(), &c), literal::CountCharInString(text.c_str(), &c))
                    << where << int(c);
            }
            if (length > 0) {
                GuardedText searched(range, alphabet);
                char *const start = searched.data();
                std::uniform_int_distribution<std::size_t> position(0, length - 1);
                for (int probe = 0; probe < 4; ++probe) {
                    const std::size_t from = position(random);
                    const std::size_t to = probe == 0 ? length - 1 : position(random);
                    for (const char c : alphabet + 'z')
                        ASSERT_EQ(IndexCharInPointers(start + from, start + to, c),
                                  literal::IndexCharInPointers(start + from, start + to, c))
                            << where << ", [" << from << ", " << to << "] and " << int(c);
                }
                ASSERT_TRUE(searched.Unchanged()) << where;
            }
            GuardedText reversed(text, alphabet);
            std::string expected = text;
            literal::ReverseString(expected.data());
            ReverseString(reversed.data());
            ASSERT_EQ(reversed.text(), expected) << where;
            ASSERT_TRUE(reversed.UnchangedFrom(text.size() + 1)) << where;
        }
    }
}

} // namespace
