// The substring routines beside the std::string model, for the differential
// tests: one call runs all five routines and the model on the same A and B
// and reports every difference.
#ifndef TESTS_SUPPORT_SUBSTRING_DIFFERENTIAL_H
#define TESTS_SUPPORT_SUBSTRING_DIFFERENTIAL_H

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Lib.h"
#include "guarded_buffer.h"
#include "string_reference.h"

namespace substring_differential {

// The five routines and the model on the same A and B. A and B lie between
// guards filled from `guard`: a search must leave every byte of A as it was,
// a removal must write nothing past A's terminator, and B is never written.
inline void ExpectSameAsModel(const std::string &a, const std::string &b, const std::string &guard,
                              const std::string &where)
{
    testing_support::GuardedText searched(a, guard);
    testing_support::GuardedText guarded_b(b, guard);
    char *const start = searched.data();
    const char *const read_only = start;
    const char *const pattern = guarded_b.data();

    const unsigned short in = StringBInStringA(start, pattern);
    const std::ptrdiff_t index = IndexStringBInStringA(start, pattern) - start;
    const unsigned int count = CountStringBInStringA(start, pattern);
    EXPECT_EQ(StringBInStringA(read_only, pattern), in) << where;
    EXPECT_EQ(IndexStringBInStringA(read_only, pattern) - start, index) << where;
    EXPECT_EQ(CountStringBInStringA(read_only, pattern), count) << where;
    EXPECT_TRUE(searched.Unchanged()) << where;

    testing_support::GuardedText first(a, guard);
    RemoveStringBFromStringA(first.data(), pattern);
    const std::string first_removed = first.text();
    EXPECT_TRUE(first.UnchangedFrom(first_removed.size() + 1)) << where;
    testing_support::GuardedText all(a, guard);
    RemoveAllStringBFromStringA(all.data(), pattern);
    const std::string all_removed = all.text();
    EXPECT_TRUE(all.GuardsIntact()) << where;
    EXPECT_TRUE(guarded_b.Unchanged()) << where;

    EXPECT_EQ(in, string_reference::Occurs(a, b) ? 1 : 0) << where;
    EXPECT_EQ(static_cast<std::size_t>(index), string_reference::Index(a, b)) << where;
    EXPECT_EQ(count, string_reference::Count(a, b)) << where;
    EXPECT_EQ(first_removed, string_reference::RemoveFirst(a, b)) << where;
    EXPECT_EQ(all_removed, string_reference::RemoveAll(a, b)) << where;
}

inline std::string RandomText(std::mt19937 &random, const std::string &alphabet, std::size_t length)
{
    std::string text(length, ' ');
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    for (char &c : text)
        c = alphabet[letter(random)];
    return text;
}

// A long A and B named by their lengths and their ends, for a failure message.
inline std::string Describe(const std::string &a, const std::string &b)
{
    return "A of " + std::to_string(a.size()) + " starting '" + a.substr(0, 6) + "', B of " + std::to_string(b.size()) +
           " ending '" + b.substr(b.size() - std::min<std::size_t>(b.size(), 6)) + "'";
}

inline std::string Repeat(const std::string &piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace substring_differential

#endif // TESTS_SUPPORT_SUBSTRING_DIFFERENTIAL_H
