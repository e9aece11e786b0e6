// Bit-exact comparison of doubles: 0.0 and -0.0 differ, a NaN matches only a
// NaN of the same bits, and a failure shows every bit of both values.
#ifndef TESTS_SUPPORT_SAME_BITS_H
#define TESTS_SUPPORT_SAME_BITS_H

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// A double in hexadecimal, every bit shown. Put into a message as text:
// gtest starts a fresh stream for each value appended to an
// AssertionResult, which drops manipulators such as std::hexfloat.
inline std::string Hex(double value)
{
    std::ostringstream text;
    text << std::hexfloat << value;
    return text.str();
}

inline testing::AssertionResult SameBits(double actual, double expected)
{
    if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << Hex(actual) << " (" << actual << ") is not " << Hex(expected) << " ("
                                       << expected << ")";
}

} // namespace testing_support

#endif // TESTS_SUPPORT_SAME_BITS_H
