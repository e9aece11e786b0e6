// Character queries: membership, first position in a range, counting, the
// most frequent character, reversal in place and parenthesis balance. All of
// them work in the caller's buffer and compare characters for equality only.
#include "Lib.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

unsigned short CharInString(const char *text, char c) noexcept
{
    while (*text != c && *text != '\0')
        ++text;
    // The walk also stops at the terminator, so a NUL sought is found there.
    return *text == c ? 1 : 0;
}

// The range is walked by position only: a NUL inside it is an ordinary
// character. The position is tested before the range check, so an end before
// the start still examines the start itself.
char *IndexCharInPointers(char *start_pointer, char *end_pointer, char c) noexcept
{
    for (;;) {
        if (*start_pointer == c)
            return start_pointer;
        const char *left = start_pointer++;
        if (!(left < end_pointer))
            return start_pointer;
    }
}

unsigned short CountCharInString(const char *start_string_index, const char *c) noexcept
{
    unsigned short count = 0;
    for (; *start_string_index != '\0'; ++start_string_index)
        if (*start_string_index == *c)
            ++count;
    return count;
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

// The length and the positions are as wide as the text, so a string of any
// length is reversed whole.
void ReverseString(char *textA) noexcept
{
    const std::size_t length = std::strlen(textA);
    for (std::size_t i = 0; i < length / 2; ++i)
        SwapChars(textA + i, textA + (length - 1 - i));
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
