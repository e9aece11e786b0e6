// References for the string routines.
//
// The literal loops are the character routines written one character at a
// time, as their definitions read: the library's faster forms must give the
// same results and leave the same bytes for every input they are given.
//
// The std::string model says what the substring routines and the most
// frequent character's count give in plain terms, at every length. The fuzz
// harness checks against it too.
#ifndef TESTS_SUPPORT_STRING_REFERENCE_H
#define TESTS_SUPPORT_STRING_REFERENCE_H

#include <algorithm>
#include <cstddef>
#include <string>

namespace string_reference {

// ---- The literal loops -----------------------------------------------------

namespace literal {

inline unsigned short CharInString(const char *text, char c)
{
    while (*text != c && *text != '\0')
        ++text;
    return *text == c ? 1 : 0;
}

// Each position is examined before the range test, so an end before the
// start still examines the start.
inline char *IndexCharInPointers(char *start_pointer, char *end_pointer, char c)
{
    for (;;) {
        if (*start_pointer == c)
            return start_pointer;
        const char *left = start_pointer++;
        if (!(left < end_pointer))
            return start_pointer;
    }
}

inline unsigned short CountCharInString(const char *start_string_index, const char *c)
{
    unsigned short count = 0;
    for (; *start_string_index != '\0'; ++start_string_index)
        if (*start_string_index == *c)
            ++count;
    return count;
}

// Each position counts its own character from there to the end, and the
// largest count wins. CountCharInString counts in 16 bits, so this holds
// below 65,536 occurrences.
inline unsigned int MaxCountCharInString(const char *start_string_index)
{
    unsigned int max_count = 0;
    for (const char *position = start_string_index; *position != '\0'; ++position)
        max_count = std::max<unsigned int>(max_count, CountCharInString(position, position));
    return max_count;
}

inline void ReverseString(char *textA)
{
    std::size_t length = 0;
    while (textA[length] != '\0')
        ++length;
    for (std::size_t i = 0; i < length / 2; ++i) {
        const char kept = textA[length - 1 - i];
        textA[length - 1 - i] = textA[i];
        textA[i] = kept;
    }
}

inline unsigned short StringCompare(const char *start_stringA_index, const char *start_stringB_index)
{
    while (*start_stringA_index != '\0') {
        if (*start_stringA_index != *start_stringB_index)
            return 0;
        ++start_stringA_index;
        ++start_stringB_index;
    }
    return 1;
}

// Front to back: a copy toward the start of the same buffer is correct where
// the ranges overlap.
inline void CopyString(char *start_string_index, const char *start_copy_index)
{
    while ((*start_string_index++ = *start_copy_index++) != '\0') {
    }
}

inline void LinkingString(char *start_stringA_index, const char *start_stringB_index)
{
    while (*start_stringA_index != '\0')
        ++start_stringA_index;
    CopyString(start_stringA_index, start_stringB_index);
}

} // namespace literal

// ---- The std::string model ------------------------------------------------

inline bool Occurs(const std::string &a, const std::string &b)
{
    return a.find(b) != std::string::npos;
}

// The first occurrence; without one the start of A's last window; A's start
// when A is shorter than B.
inline std::size_t Index(const std::string &a, const std::string &b)
{
    const std::size_t at = a.find(b);
    if (at != std::string::npos)
        return at;
    return a.size() >= b.size() ? a.size() - b.size() : 0;
}

// Overlapping occurrences count; an empty B occurs at every position up to
// A's end, A's end included.
inline std::size_t Count(const std::string &a, const std::string &b)
{
    std::size_t count = 0;
    for (std::size_t at = a.find(b); at != std::string::npos; at = a.find(b, at + 1))
        ++count;
    return count;
}

// An empty B, or one that does not occur, removes nothing.
inline std::string RemoveFirst(std::string a, const std::string &b)
{
    const std::size_t at = a.find(b);
    if (at != std::string::npos)
        a.erase(at, b.size());
    return a;
}

// As many first occurrences removed as B occurred in A at the start.
inline std::string RemoveAll(std::string a, const std::string &b)
{
    const std::size_t removals = b.empty() ? 0 : Count(a, b);
    for (std::size_t i = 0; i < removals; ++i) {
        const std::size_t at = a.find(b);
        if (at == std::string::npos)
            break;
        a.erase(at, b.size());
    }
    return a;
}

// How often the most frequent character occurs; 0 for an empty text.
inline std::size_t MostFrequentCount(const std::string &text)
{
    std::size_t most = 0;
    for (int value = 1; value < 256; ++value)
        most = std::max(most, static_cast<std::size_t>(std::count(text.begin(), text.end(), static_cast<char>(value))));
    return most;
}

} // namespace string_reference

#endif // TESTS_SUPPORT_STRING_REFERENCE_H
