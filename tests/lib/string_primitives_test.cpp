#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Lib.h"

namespace {

TEST(StringPrimitives, LengthAndEnd)
{
    char empty[] = "";
    char abc[] = "abc";
    EXPECT_EQ(StringLenght(empty), 0);
    EXPECT_EQ(LastCharOfString(empty), empty);
    EXPECT_EQ(StringLenght(abc), 3);
    EXPECT_EQ(LastCharOfString(abc), abc + 3);

    const char *read_only = "hello";
    EXPECT_EQ(LastCharOfString(read_only), read_only + 5);

    string longest;
    std::memset(longest, 'x', 255);
    longest[255] = '\0';
    EXPECT_EQ(StringLenght(longest), 255);
}

TEST(StringPrimitives, CompareAcceptsEqualOrLeadingPart)
{
    struct Case {
        const char *a;
        const char *b;
        unsigned short expected;
    };
    const Case cases[] = {
        {"pr", "print", 1},     {"print", "print", 1}, {"print", "pr", 0}, {"prints", "print", 0},
        {"abx", "aby", 0},      {"p", "print", 1},     {"e", "exit", 1},   {"x", "print", 0},
        {"", "anything", 1},    {"", "", 1},           {"a", "", 0},       {"hello", "help", 0},
        {"\xff", "\xff", 1},    {"\x80", "\x81", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringCompare(c.a, c.b), c.expected) << "'" << c.a << "' against '" << c.b << "'";
}

// The comparison stops at B's terminator: nothing behind it is read. A B that
// ends at the very end of its buffer shows it under the address sanitizer.
TEST(StringPrimitives, CompareReadsNothingBehindEitherString)
{
    char *b = new char[3]{'a', 'b', '\0'};
    char *a = new char[4]{'a', 'b', 'c', '\0'};
    EXPECT_EQ(StringCompare(a, b), 0);
    EXPECT_EQ(StringCompare(b, a), 1);
    delete[] a;
    delete[] b;
}

TEST(StringPrimitives, CopyString)
{
    string destination = "zzzzzzzz";
    CopyString(destination, "abc");
    EXPECT_STREQ(destination, "abc");
    EXPECT_EQ(destination[4], 'z'); // nothing written behind the terminator

    CopyString(destination, "");
    EXPECT_STREQ(destination, "");
}

TEST(StringPrimitives, CopyStringTowardTheStartOfItsOwnBuffer)
{
    char buffer[] = "abcdef";
    CopyString(buffer + 1, buffer + 3);
    EXPECT_STREQ(buffer, "adef");

    char shift[] = "xxhello";
    CopyString(shift, shift + 2);
    EXPECT_STREQ(shift, "hello");
}

TEST(StringPrimitives, LinkingString)
{
    string a = "ab";
    LinkingString(a, "cd");
    EXPECT_STREQ(a, "abcd");
    LinkingString(a, "");
    EXPECT_STREQ(a, "abcd");

    string empty = "";
    LinkingString(empty, "xy");
    EXPECT_STREQ(empty, "xy");
}

TEST(StringPrimitives, CutStringCopiesUpToTheEndExcluded)
{
    const char text[] = "abcdef";
    string destination = "zzzzzz";
    CutString(text + 1, text + 4, destination);
    EXPECT_STREQ(destination, "bcd");

    CutString(text + 2, text + 2, destination);
    EXPECT_STREQ(destination, "");

    std::strcpy(destination, "zzz");
    CutString(text + 4, text + 1, destination); // end before start: nothing copied
    EXPECT_STREQ(destination, "");

    CutString(text, text + 6, destination);
    EXPECT_STREQ(destination, "abcdef");
}

TEST(StringPrimitives, CopyPointersIncludesTheEndAndWritesNoTerminator)
{
    const char text[] = "abcdef";
    char destination[] = "zzzzzz";
    CopyPointers(destination, text + 2, text + 2);
    EXPECT_STREQ(destination, "czzzzz");

    std::strcpy(destination, "zzzzzz");
    CopyPointers(destination, text + 1, text + 3);
    EXPECT_STREQ(destination, "bcdzzz");

    std::strcpy(destination, "zzzzzz");
    CopyPointers(destination, text + 3, text + 1); // end before start
    EXPECT_STREQ(destination, "zzzzzz");
}

TEST(StringPrimitives, CharToNumber)
{
    struct Case {
        char c;
        unsigned short expected;
    };
    const Case cases[] = {
        {'0', 0}, {'7', 7}, {'9', 9}, {':', 10}, {';', 11}, {'<', 12}, {'A', 17},
        {' ', 65520}, {'\0', 65488}, {'\x80', static_cast<unsigned short>(-128 - 48)},
        {'\xff', static_cast<unsigned short>(-1 - 48)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CharToNumber(&c.c), c.expected) << "code " << static_cast<int>(c.c);
}

TEST(StringPrimitives, SwapChars)
{
    char pair[] = "ab";
    SwapChars(&pair[0], &pair[1]);
    EXPECT_STREQ(pair, "ba");
    SwapChars(&pair[0], &pair[1]);
    EXPECT_STREQ(pair, "ab");

    char one[] = "q";
    SwapChars(&one[0], &one[0]);
    EXPECT_STREQ(one, "q");
}

} // namespace
