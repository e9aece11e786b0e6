// Bit-exact comparison of doubles: 0.0 and -0.0 differ, a NaN matches only a
// NaN of the same bits, and a failure shows every bit of both values.
#ifndef TESTS_SUPPORT_SAME_BITS_H
#define TESTS_SUPPORT_SAME_BITS_H

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>

namespace testing_support {

inline testing::AssertionResult SameBits(double actual, double expected)
{
    if (std::bit_cast<std::uint64_t>(actual) == std::bit_cast<std::uint64_t>(expected))
        return testing::AssertionSuccess();
    // One stream for the whole text: gtest starts a fresh one for each value
    // appended to an AssertionResult, which would drop the manipulators.
    std::ostringstream text;
    text << std::setprecision(std::numeric_limits<double>::max_digits10);
    text << std::hexfloat << actual << " (" << std::defaultfloat << actual << ") is not " << std::hexfloat
         << expected << " (" << std::defaultfloat << expected << ")";
    return testing::AssertionFailure() << text.str();
}

} // namespace testing_support

#endif // TESTS_SUPPORT_SAME_BITS_H
