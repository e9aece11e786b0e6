// The string routines beside the std::string model at 65,535 characters, the
// longest text a 16-bit length measures: the worst cases of a search window
// by window, and random texts whose removals run into the thousands.
// Labelled slow.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Lib.h"
#include "string_reference.h"
#include "substring_differential.h"

namespace {

using substring_differential::Describe;
using substring_differential::ExpectSameAsModel;
using substring_differential::RandomText;
using substring_differential::Repeat;

constexpr std::size_t longest = 65535;

TEST(SubstringRoutinesAtTheLongestLength, AgreeWithTheModelOnLongNearMisses)
{
    const std::size_t n = longest;
    struct Case {
        std::string a, b;
    };
    const Case cases[] = {
        {std::string(n, 'a'), std::string(127, 'a') + 'b'},
        {std::string(n, 'a'), std::string(n / 2, 'a') + 'b'},
        {std::string(n, 'a'), std::string(n / 2, 'a')},
        {Repeat("ab", n / 2) + 'a', "ab"},
        {std::string(n / 2, 'a') + std::string(n / 2 + 1, 'b'), "ab"},
        {Repeat("aab", n / 3), "ab"},
        {std::string(n - 1, 'a') + 'b', std::string(4000, 'a') + 'b'},
    };
    for (const Case &c : cases)
        ExpectSameAsModel(c.a, c.b, c.b, Describe(c.a, c.b));
}

// Twelve rounds of random texts, checked in three parts of four rounds that
// a parallel run takes side by side. Each part draws the texts of the rounds
// before its own as well, so that every round checks the texts it would in
// one run of all twelve.
constexpr int rounds_per_part = 4;
class SubstringRoutinesAtTheLongestLengthOnRandomTexts : public testing::TestWithParam<int> {};

TEST_P(SubstringRoutinesAtTheLongestLengthOnRandomTexts, AgreeWithTheModel)
{
    std::mt19937 random(longest);
    const int first = GetParam() * rounds_per_part;
    for (int round = 0; round < first + rounds_per_part && !HasFailure(); ++round) {
        const std::string alphabet = round % 3 == 0 ? "ab" : round % 3 == 1 ? "abc" : "a\xff";
        const std::string a = RandomText(random, alphabet, longest);
        const std::string b = RandomText(random, alphabet, static_cast<std::size_t>(1 + round % 5));
        if (round >= first)
            ExpectSameAsModel(a, b, alphabet, "random A over '" + alphabet + "', B '" + b + "'");
    }
}

INSTANTIATE_TEST_SUITE_P(Rounds, SubstringRoutinesAtTheLongestLengthOnRandomTexts, testing::Values(0, 1, 2));

TEST(MaxCountCharInStringAtTheLongestLength, AgreesWithTheModel)
{
    std::mt19937 random(longest);
    const std::string texts[] = {
        std::string(longest, 'a'),
        std::string(longest - 1, 'a') + 'b',
        RandomText(random, "ab", longest),
        RandomText(random, "\x01\x80\xff", longest),
    };
    for (const std::string &text : texts)
        EXPECT_EQ(MaxCountCharInString(text.c_str()), string_reference::MostFrequentCount(text))
            << "text starting '" << text.substr(0, 6) << "'";
}

} // namespace
