// String primitives: the base layer of every string routine. Strings are runs
// of char ended by a NUL in the caller's buffer; nothing here allocates or
// measures a destination.
#include "Lib.h"

#include <cstring>
#include <functional>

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
// of A, so neither string is read past its end. A command word is decided in
// its first characters, one by one; past them A is taken in pieces by strnlen
// and strncmp, so that a long A is compared many characters at a time and a
// mismatch near its start ends the comparison without measuring the rest.
// The empty A is a leading part of every string.
unsigned short StringCompare(const char *start_stringA_index, const char *start_stringB_index) noexcept
{
    for (int i = 0; i < 16; ++i, ++start_stringA_index, ++start_stringB_index) {
        if (*start_stringA_index == '\0')
            return 1;
        if (*start_stringA_index != *start_stringB_index)
            return 0;
    }
    constexpr std::size_t piece = 4096;
    for (;;) {
        const std::size_t length = strnlen(start_stringA_index, piece);
        if (std::strncmp(start_stringA_index, start_stringB_index, length) != 0)
            return 0;
        if (length < piece)
            return 1;
        start_stringA_index += piece;
        start_stringB_index += piece;
    }
}

// A copy toward the start of the same buffer is correct even where the ranges
// overlap, as memmove makes it; the substring removal relies on this.
void CopyString(char *start_string_index, const char *start_copy_index) noexcept
{
    std::memmove(start_string_index, start_copy_index, std::strlen(start_copy_index) + 1);
}

// B's first character replaces A's terminator. A B that lies before that
// terminator ends before it (the terminator is not one of B's characters), so
// the copy cannot overlap it and strcpy copies in one pass; a B behind it may
// be overlapped and is moved as CopyString moves it. A B that shares A's
// terminator would overlap its own copy, a destination after the source.
void LinkingString(char *start_stringA_index, const char *start_stringB_index) noexcept
{
    char *const end = start_stringA_index + std::strlen(start_stringA_index);
    if (std::less<const char *>{}(start_stringB_index, end))
        std::strcpy(end, start_stringB_index);
    else if (start_stringB_index != end)
        std::memmove(end, start_stringB_index, std::strlen(start_stringB_index) + 1);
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
