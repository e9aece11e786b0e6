// References for the string routines that the library runs in linear time.
//
// The window scans are the library's former code, kept word for word as the
// results its routines must match for every input: each window of A as long
// as B is compared with B by planting a NUL behind it for a moment, and the
// removals remove one first occurrence at a time. They take time
// proportional to A's length times B's (the removal of all occurrences, A's
// length squared), and they write into A while they search, so they need a
// writable A that no other thread reads.
//
// The scans keep B's length and the counts in 16 bits, as the routines once
// did, so they are the reference only for an A shorter than 65,535
// characters and a B shorter than 65,536; past that they seek B as its first
// (length mod 65,536) characters and count modulo 65,536. The std::string
// model says what the routines give in plain terms, at every length. The
// fuzz harness checks against it too.
#ifndef TESTS_SUPPORT_STRING_REFERENCE_H
#define TESTS_SUPPORT_STRING_REFERENCE_H

#include <cstddef>
#include <string>

#include "Lib.h"

namespace string_reference {

// ---- The window scans ----------------------------------------------------

// Where the scan stopped: the first window that matched, or the last window
// tried when none did; null when A is shorter than B and no window fits.
struct Scan {
    char *window;
    unsigned short matches;
};

inline Scan ScanWindows(char *start_string_a, const char *start_string_b, bool stop_at_first)
{
    const unsigned short n = StringLenght(start_string_b);

    char *window_end = start_string_a;
    for (unsigned short i = 0; i < n; ++i, ++window_end)
        if (*window_end == '\0')
            return {nullptr, 0};

    char holder = '\0';
    char *window = start_string_a;
    unsigned short matches = 0;
    for (;;) {
        SwapChars(&holder, window_end);
        const unsigned short match = StringCompare(window, start_string_b);
        SwapChars(&holder, window_end);
        matches = static_cast<unsigned short>(matches + match);
        if (match == 1 && stop_at_first)
            break;
        if (*window_end == '\0')
            break;
        ++window;
        ++window_end;
    }
    return {window, matches};
}

inline unsigned short WindowIn(char *start_string_a, const char *start_string_b)
{
    return ScanWindows(start_string_a, start_string_b, true).matches == 0 ? 0 : 1;
}

inline char *WindowIndex(char *start_string_a, const char *start_string_b)
{
    const Scan scan = ScanWindows(start_string_a, start_string_b, true);
    return scan.window == nullptr ? start_string_a : scan.window;
}

inline unsigned int WindowCount(char *start_string_a, const char *start_string_b)
{
    return ScanWindows(start_string_a, start_string_b, false).matches;
}

inline void WindowRemove(char *start_string_a, const char *start_string_b)
{
    const unsigned short n = StringLenght(start_string_b);
    if (n == 0)
        return;
    const Scan scan = ScanWindows(start_string_a, start_string_b, true);
    if (scan.matches == 0)
        return;
    CopyString(scan.window, scan.window + n);
}

inline void WindowRemoveAll(char *start_stringA_index, const char *start_stringB_index)
{
    const unsigned short removals =
        static_cast<unsigned short>(WindowCount(start_stringA_index, start_stringB_index));
    for (unsigned short i = 0; i < removals; ++i)
        WindowRemove(start_stringA_index, start_stringB_index);
}

// The most frequent character's count as the library took it before: each
// position counts its own character from there to the end, the largest wins.
// CountCharInString counts in 16 bits, so this holds below 65,536
// occurrences and gives 65,535 from there on.
inline unsigned int PerPositionMaxCount(const char *start_string_index)
{
    unsigned int max_count = 0;
    for (const char *position = start_string_index; *position != '\0'; ++position) {
        const unsigned int count = CountCharInString(position, position);
        if (count > max_count)
            max_count = count;
    }
    return max_count;
}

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

} // namespace string_reference

#endif // TESTS_SUPPORT_STRING_REFERENCE_H
