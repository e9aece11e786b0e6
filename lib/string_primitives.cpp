// String primitives: the base layer of every string routine. Strings are runs
// of char ended by a NUL in the caller's buffer; nothing here allocates or
// measures a destination.
#include "Lib.h"

#include <cstring>

void SwapChars(char *ptr_char1, char *ptr_char2) noexcept
{
    const char kept = *ptr_char2;
    *ptr_char2 = *ptr_char1;
    *ptr_char1 = kept;
}

// The C library's strlen finds the terminator many characters at a time;
// the result is the same as stepping over them one by one.
char *LastCharOfString(char *start_string) noexcept
{
    return start_string + std::strlen(start_string);
}

unsigned short StringLenght(const char *start_string) noexcept
{
    return static_cast<unsigned short>(std::strlen(start_string));
}

// A is accepted when each of its characters equals the one at the same place
// of B, so a leading part of B matches too. The walk stops at A's terminator
// or at the first mismatch, and B's terminator always mismatches a character
// of A, so neither string is read past its end. The empty A is a leading part
// of every string.
unsigned short StringCompare(const char *start_stringA_index, const char *start_stringB_index) noexcept
{
    while (*start_stringA_index != '\0') {
        if (*start_stringA_index != *start_stringB_index)
            return 0;
        ++start_stringA_index;
        ++start_stringB_index;
    }
    return 1;
}

// Front to back, one character at a time: a copy toward the start of the same
// buffer is correct even where the ranges overlap, which the substring
// removal relies on.
void CopyString(char *start_string_index, const char *start_copy_index) noexcept
{
    while ((*start_string_index++ = *start_copy_index++) != '\0') {
    }
}

void LinkingString(char *start_stringA_index, const char *start_stringB_index) noexcept
{
    CopyString(LastCharOfString(start_stringA_index), start_stringB_index);
}

void CutString(const char *start_textA_index, const char *end_textA_index, char *start_textB_index) noexcept
{
    while (start_textA_index < end_textA_index)
        *start_textB_index++ = *start_textA_index++;
    *start_textB_index = '\0';
}

void CopyPointers(char *start_string_index, const char *start_copy_index, const char *end_copy_index) noexcept
{
    while (start_copy_index <= end_copy_index)
        *start_string_index++ = *start_copy_index++;
}

unsigned short CharToNumber(const char *c) noexcept
{
    return static_cast<unsigned short>(static_cast<signed char>(*c) - '0');
}
