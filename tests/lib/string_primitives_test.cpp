// String primitives. Every destination lies between guards and holds more
// room than the routine fills: the bytes behind what a routine writes must
// stay as they were. The routines that only read are also given texts at the
// end of read-only pages followed by a page that cannot be read.
#include <algorithm>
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

// A destination: text, its terminator, then `room` more bytes of 'z' and a
// NUL, so a routine that writes one byte too many meets a 'z'.
std::string WithRoom(const std::string &text, std::size_t room)
{
    // The terminator is added as a char, because a "\0" literal would append nothing.
    // WithRoom("ab", 2) gives the five bytes a, b, NUL, z, z.
    return text + '\0' + std::string(room, 'z');
}

TEST(StringPrimitives, LengthAndEnd)
{
    for (const std::string text : {"", "abc", "hello"}) {
        GuardedText writable(text, "#");
        const ReadOnlyText read_only(text);
        EXPECT_EQ(StringLenght(writable.data()), text.size()) << '"' << text << '"';
        EXPECT_EQ(LastCharOfString(writable.data()), writable.data() + text.size()) << '"' << text << '"';
        EXPECT_EQ(StringLenght(read_only.data()), text.size()) << '"' << text << '"';
        EXPECT_EQ(LastCharOfString(read_only.data()), read_only.data() + text.size()) << '"' << text << '"';
        EXPECT_EQ(LastCharOfString(read_only.c_pointer()), read_only.data() + text.size()) << '"' << text << '"';
        EXPECT_TRUE(writable.Unchanged()) << '"' << text << '"';
    }

    // This is the string type of Lib.h, not std::string. It has to hold 256 chars here: 255 of
    // text and the terminator at index 255.
    string longest;
    std::memset(longest, 'x', 255);
    longest[255] = '\0';
    EXPECT_EQ(StringLenght(longest), 255);
    // Lengths are 16-bit.
    const std::string beyond(65536 + 7, 'x');
    // 65543 characters wrap modulo 65536 to 7, so a length of 65536 or more comes back shortened
    // instead of being reported as an error.
    EXPECT_EQ(StringLenght(beyond.c_str()), 7);
}

TEST(StringPrimitives, CompareAcceptsEqualOrLeadingPart)
{
    struct Case {
        const char *a;
        const char *b;
        unsigned short expected;
    };
    // The order of the arguments matters: "pr" against "print" gives 1, but "print" against "pr"
    // gives 0. An empty first string leads every string, including another empty one. The last two
    // rows check that bytes above 127 are compared like the others.
    const Case cases[] = {
        {"pr", "print", 1},     {"print", "print", 1}, {"print", "pr", 0}, {"prints", "print", 0},
        {"abx", "aby", 0},      {"p", "print", 1},     {"e", "exit", 1},   {"x", "print", 0},
        {"", "anything", 1},    {"", "", 1},           {"a", "", 0},       {"hello", "help", 0},
        {"\xff", "\xff", 1},    {"\x80", "\x81", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StringCompare(c.a, c.b), c.expected) << "'" << c.a << "' against '" << c.b << "'";
        // Both strings end at a page that cannot be read: the comparison
        // reads nothing behind either terminator, and writes neither.
        const ReadOnlyText a(c.a), b(c.b);
        EXPECT_EQ(StringCompare(a.data(), b.data()), c.expected) << "'" << c.a << "' against '" << c.b << "'";
    }
}

TEST(StringPrimitives, CopyStringWritesTheSourceAndItsTerminatorOnly)
{
    for (const std::string source : {"abc", "", "x", "hello world"}) {
        // The destination starts with longer text than most of the sources, so leftovers of it
        // must survive behind the new terminator. The longest source, "hello world", takes 12
        // bytes and still leaves one 'z' of the 8 + 1 + 4 bytes.
        GuardedText destination(WithRoom("12345678", 4), "#");
        const ReadOnlyText from(source);
        CopyString(destination.data(), from.data());
        EXPECT_EQ(destination.text(), source);
        // The added 1 counts the terminator. For "abc" bytes 0 to 3 are written, and everything
        // from byte 4, the old '5', must be as before.
        EXPECT_TRUE(destination.UnchangedFrom(source.size() + 1)) << '"' << source << '"';
    }
    // A source that fills the destination: the next byte is the guard.
    GuardedText full("zzzz", "#");
    CopyString(full.data(), "abcd");
    EXPECT_EQ(full.text(), "abcd");
    EXPECT_TRUE(full.GuardsIntact());
}

TEST(StringPrimitives, CopyStringTowardTheStartOfItsOwnBuffer)
{
    struct Case {
        const char *text;
        std::size_t to, from;
        const char *expected;
    };
    // The target lies before the source, so a copy running from front to back reads each byte
    // before overwriting it. In the first row d, e, f and the terminator move from 3..6 to 1..4,
    // giving "adef"; copying from the back would put the terminator over 'e' before it was read.
    // In the last row the source is the terminator itself, so only byte 0 changes.
    const Case cases[] = {
        {"abcdef", 1, 3, "adef"},
        {"xxhello", 0, 2, "hello"},
        {"abc", 0, 3, ""},
    };
    for (const Case &c : cases) {
        GuardedText buffer(c.text, "#");
        CopyString(buffer.data() + c.to, buffer.data() + c.from);
        EXPECT_EQ(buffer.text(), c.expected) << c.text;
        EXPECT_TRUE(buffer.UnchangedFrom(std::strlen(c.expected) + 1)) << c.text;
    }
}

TEST(StringPrimitives, LinkingStringAppendsAndWritesNothingBehind)
{
    struct Case {
        const char *a, *b, *expected;
    };
    const Case cases[] = {
        {"ab", "cd", "abcd"},
        {"abcd", "", "abcd"},
        {"", "xy", "xy"},
        {"", "", ""},
        {"hello", " world", "hello world"},
    };
    for (const Case &c : cases) {
        // Twelve spare bytes exceed the longest addition, the six characters of " world", so each
        // case leaves some 'z' behind to show a stray write.
        GuardedText a(WithRoom(c.a, 12), "#");
        const ReadOnlyText b(c.b);
        LinkingString(a.data(), b.data());
        EXPECT_EQ(a.text(), c.expected) << c.a << " + " << c.b;
        EXPECT_TRUE(a.UnchangedFrom(std::strlen(c.expected) + 1)) << c.a << " + " << c.b;
    }
    // The appended c, d and terminator take bytes 2 to 4, which replaces the old terminator and
    // uses up both 'z' bytes.
    GuardedText full(WithRoom("ab", 2), "#");
    LinkingString(full.data(), "cd");
    EXPECT_EQ(full.text(), "abcd");
    EXPECT_TRUE(full.GuardsIntact());
}

TEST(StringPrimitives, CutStringCopiesUpToTheEndExcluded)
{
    struct Case {
        int start, end;
        const char *expected;
    };
    // The character at end is left out, so {1, 4} takes indexes 1 to 3. An end equal to start or
    // before it gives an empty string, and the terminator is still written. As the source is
    // read-only, the cut cannot be made by placing a terminator in it.
    const Case cases[] = {
        {1, 4, "bcd"}, {2, 2, ""}, {4, 1, ""}, {0, 6, "abcdef"}, {5, 6, "f"}, {0, 1, "a"},
    };
    const ReadOnlyText text("abcdef");
    for (const Case &c : cases) {
        GuardedText destination(WithRoom("zzzzzz", 3), "#");
        CutString(text.data() + c.start, text.data() + c.end, destination.data());
        EXPECT_EQ(destination.text(), c.expected) << "[" << c.start << ", " << c.end << ")";
        EXPECT_TRUE(destination.UnchangedFrom(std::strlen(c.expected) + 1)) << "[" << c.start << ", " << c.end << ")";
    }
    // Six characters and the terminator fill this buffer exactly, so one more byte would land in
    // the guard.
    GuardedText full("zzzzzz", "#");
    CutString(text.data(), text.data() + 6, full.data());
    EXPECT_EQ(full.text(), "abcdef");
    EXPECT_TRUE(full.GuardsIntact());
}

TEST(StringPrimitives, CopyPointersIncludesTheEndAndWritesNoTerminator)
{
    struct Case {
        int start, end;
        const char *expected;
    };
    // Here the character at end is copied too, so {2, 2} moves one character where CutString would
    // move none. Without a terminator the rest of the destination still shows: {1, 3} gives "bcd"
    // followed by the old "zzz". An end before start copies nothing.
    const Case cases[] = {
        {2, 2, "czzzzz"}, {1, 3, "bcdzzz"}, {3, 1, "zzzzzz"}, {0, 5, "abcdef"}, {5, 5, "fzzzzz"},
    };
    const ReadOnlyText text("abcdef");
    for (const Case &c : cases) {
        GuardedText destination("zzzzzz", "#");
        CopyPointers(destination.data(), text.data() + c.start, text.data() + c.end);
        EXPECT_EQ(destination.text(), c.expected) << "[" << c.start << ", " << c.end << "]";
        // The reversed range is handled before the subtraction: for {3, 1} the formula gives -1,
        // which as a size_t would be a huge offset.
        const std::size_t copied = c.end < c.start ? 0 : static_cast<std::size_t>(c.end - c.start + 1);
        EXPECT_TRUE(destination.UnchangedFrom(copied)) << "[" << c.start << ", " << c.end << "]";
    }
}

TEST(StringPrimitives, CharToNumber)
{
    struct Case {
        char c;
        unsigned short expected;
    };
    // The result is the char's code minus 48, kept in 16 bits, with no check that it is a digit. A
    // space gives 32 - 48 = -16, which becomes 65520. The last two rows expect the char to be
    // taken as signed, so '\x80' counts as -128 and not 128.
    const Case cases[] = {
        {'0', 0}, {'7', 7}, {'9', 9}, {':', 10}, {';', 11}, {'<', 12}, {'A', 17},
        {' ', 65520}, {'\0', 65488}, {'\x80', static_cast<unsigned short>(-128 - 48)},
        {'\xff', static_cast<unsigned short>(-1 - 48)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CharToNumber(&c.c), c.expected) << "code " << static_cast<int>(c.c);
        // The count constructor keeps a NUL as one real character, so the '\0' row is also read
        // from the read-only page.
        const ReadOnlyText read_only(std::string(1, c.c));
        EXPECT_EQ(CharToNumber(read_only.data()), c.expected) << "code " << static_cast<int>(c.c);
    }
}

TEST(StringPrimitives, SwapChars)
{
    char pair[] = "ab";
    SwapChars(&pair[0], &pair[1]);
    EXPECT_STREQ(pair, "ba");
    SwapChars(&pair[0], &pair[1]);
    EXPECT_STREQ(pair, "ab");

    char one[] = "q";
    // With both pointers on one char the value must survive. A swap by exclusive or would turn 'q'
    // into zero here.
    SwapChars(&one[0], &one[0]);
    EXPECT_STREQ(one, "q");
}

std::string RandomText(std::mt19937 &random, std::size_t length)
{
    std::uniform_int_distribution<int> letter(0, 2);
    std::string text(length, ' ');
    for (char &c : text)
        c = "a\x80\xff"[letter(random)];
    return text;
}

// StringCompare beside its literal loop, A and B at the ends of read-only
// pages: B equal to A, a leading part of it, A with more behind, and A with
// one character changed anywhere, at lengths that end on each side of the
// characters the comparison takes one by one (16), of the pieces it takes
// after them (4,096 characters) and of a string.
TEST(StringPrimitives, CompareAsTheLiteralLoop)
{
    namespace literal = string_reference::literal;
    std::mt19937 random(1021u);
    for (const std::size_t length : {0u, 1u, 2u, 15u, 16u, 17u, 255u, 256u, 4111u, 4112u, 4113u, 8207u, 8208u, 8209u}) {
        for (int round = 0; round < 8; ++round) {
            const std::string a = RandomText(random, length);
            std::uniform_int_distribution<std::size_t> position(0, length);
            std::vector<std::string> others = {a, a + RandomText(random, 1 + round), a.substr(0, position(random))};
            for (const std::size_t at : {position(random), length / 2, std::size_t{16}, std::size_t{4111}, std::size_t{4112}}) {
                if (at < length) {
                    std::string changed = a;
                    changed[at] = changed[at] == 'a' ? '\xff' : 'a';
                    others.push_back(changed);
                }
            }
            const ReadOnlyText page_a(a);
            for (const std::string &b : others) {
                const ReadOnlyText page_b(b);
                ASSERT_EQ(StringCompare(page_a.data(), page_b.data()), literal::StringCompare(a.c_str(), b.c_str()))
                    << "A of " << a.size() << ", B of " << b.size();
                ASSERT_EQ(StringCompare(page_b.data(), page_a.data()), literal::StringCompare(b.c_str(), a.c_str()))
                    << "A of " << b.size() << ", B of " << a.size();
            }
        }
    }
}

// CopyString and LinkingString beside their literal loops, byte for byte over
// the whole buffer: copies into a separate destination, copies toward the
// start of the same buffer at every distance (the overlap the removals rely
// on, and the copy onto itself), and a B that lies in A's own buffer behind
// A's terminator or in front of A.
TEST(StringPrimitives, CopyAndLinkAsTheLiteralLoops)
{
    namespace literal = string_reference::literal;
    std::mt19937 random(1022u);
    for (const std::size_t length : {0u, 1u, 7u, 16u, 33u, 255u, 1024u}) {
        const std::string text = RandomText(random, length);
        const std::string where = "length " + std::to_string(length);
        const std::string room = WithRoom(text, length + 40);
        {
            GuardedText copied(room, "#");
            std::string expected = room;
            CopyString(copied.data(), text.c_str());
            literal::CopyString(expected.data(), text.c_str());
            ASSERT_EQ(std::string(copied.data(), room.size()), expected) << where;
            ASSERT_TRUE(copied.GuardsIntact()) << where;
        }
        for (std::size_t distance = 0; distance <= length; distance += 1 + distance / 8) {
            for (const std::size_t to : {std::size_t{0}, (length - distance) / 2}) {
                GuardedText buffer(room, "#");
                std::string expected = room;
                CopyString(buffer.data() + to, buffer.data() + to + distance);
                literal::CopyString(expected.data() + to, expected.data() + to + distance);
                ASSERT_EQ(std::string(buffer.data(), room.size()), expected) << where << ", distance " << distance;
                ASSERT_TRUE(buffer.GuardsIntact()) << where;
            }
        }
        for (const std::size_t a_length : {std::size_t{0}, length / 3, length}) {
            const std::string b = RandomText(random, a_length % 5 + length / 2);
            GuardedText linked(WithRoom(text.substr(0, a_length), b.size() + 8), "#");
            std::string expected = WithRoom(text.substr(0, a_length), b.size() + 8);
            LinkingString(linked.data(), b.c_str());
            literal::LinkingString(expected.data(), b.c_str());
            ASSERT_EQ(std::string(linked.data(), expected.size()), expected) << where << ", A of " << a_length;
            ASSERT_TRUE(linked.GuardsIntact()) << where;
            // B behind A's terminator in the same buffer: "A\0B".
            const std::string joined = text.substr(0, a_length) + '\0' + b;
            GuardedText shared(joined, "#");
            std::string shared_expected = joined + '\0';
            LinkingString(shared.data(), shared.data() + a_length + 1);
            literal::LinkingString(shared_expected.data(), shared_expected.data() + a_length + 1);
            ASSERT_EQ(std::string(shared.data(), shared_expected.size()), shared_expected) << where;
            ASSERT_TRUE(shared.GuardsIntact()) << where;
            // B in front of A in the same buffer: "B\0A" and room behind A.
            const std::string before = b + '\0' + WithRoom(text.substr(0, a_length), b.size() + 8);
            GuardedText in_front(before, "#");
            std::string in_front_expected = before + '\0';
            LinkingString(in_front.data() + b.size() + 1, in_front.data());
            literal::LinkingString(in_front_expected.data() + b.size() + 1, in_front_expected.data());
            ASSERT_EQ(std::string(in_front.data(), in_front_expected.size()), in_front_expected) << where;
            ASSERT_TRUE(in_front.GuardsIntact()) << where;
        }
    }
}

} // namespace
