// Character queries: membership, first position in a range, counting, the
// most frequent character, reversal in place and parenthesis balance. All of
// them work in the caller's buffer and compare characters for equality only.
#include "Lib.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

// strchr also finds the terminator, so a NUL sought gives 1.
unsigned short CharInString(const char *text, char c) noexcept
{
    return std::strchr(text, c) != nullptr ? 1 : 0;
}

// The range is walked by position only: a NUL inside it is an ordinary
// character, so memchr searches it. An end before the start still examines
// the start itself; without a match the result is the position after the
// last one examined.
char *IndexCharInPointers(char *start_pointer, char *end_pointer, char c) noexcept
{
    if (!(start_pointer < end_pointer))
        return *start_pointer == c ? start_pointer : start_pointer + 1;
    const std::size_t size = static_cast<std::size_t>(end_pointer - start_pointer) + 1;
    void *const found = std::memchr(start_pointer, static_cast<unsigned char>(c), size);
    return found != nullptr ? static_cast<char *>(found) : end_pointer + 1;
}

// The count is taken over the measured text, which the compiler can do many
// characters at a time, and kept modulo 65536 as the 16-bit result.
unsigned short CountCharInString(const char *start_string_index, const char *c) noexcept
{
    const std::size_t length = std::strlen(start_string_index);
    std::size_t count = 0;
    for (std::size_t i = 0; i < length; ++i)
        count += start_string_index[i] == *c ? 1 : 0;
    return static_cast<unsigned short>(count);
}

// One count per character value, in a single pass. The result is what
// counting each position's character from there to the end and keeping the
// largest gives: a character met T times yields the counts T, T - 1, ..., 1.
// The counts are as wide as the text; only a text of 4 GiB or more could
// pass what 32 bits hold, and its count is then taken modulo 2^32.
unsigned int MaxCountCharInString(const char *start_string_index) noexcept
{
    std::size_t counts[256] = {};
    for (const char *position = start_string_index; *position != '\0'; ++position)
        ++counts[static_cast<unsigned char>(*position)];
    std::size_t most = 0;
    for (const std::size_t count : counts)
        most = std::max(most, count);
    return static_cast<unsigned int>(most);
}

// The length is as wide as the text, so a string of any length is reversed
// whole; the middle character of an odd length stays in place.
void ReverseString(char *textA) noexcept
{
    std::reverse(textA, textA + std::strlen(textA));
}

// The balance is as wide as a pointer difference, so no text that fits in
// memory can carry it round to 0 with unclosed parentheses. A ')' that closes
// nothing drives it to -1 and ends the walk: nothing after it can mend that.
unsigned short ValidParenthesesTemplate(const char *text) noexcept
{
    std::ptrdiff_t balance = 0;
    for (; *text != '\0' && balance != -1; ++text) {
        if (*text == '(')
            ++balance;
        else if (*text == ')')
            --balance;
    }
    return balance == 0 ? 1 : 0;
}
