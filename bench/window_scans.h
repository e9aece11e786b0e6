// The substring routines' window scans, the references strings_bench.cpp
// measures the library against: each window of A as long as B is compared
// with B by planting a NUL behind it for a moment, and the removals remove one
// first occurrence at a time. They take time proportional to A's length times
// B's (the removal of all occurrences, A's length squared), write into A while
// they search, and keep B's length and the counts in 16 bits; the benchmark
// runs them only where those hold.
#ifndef BENCH_WINDOW_SCANS_H
#define BENCH_WINDOW_SCANS_H

#include "Lib.h"

namespace window_scans {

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

// The most frequent character's count from each position: each position
// counts its own character from there to the end, the largest wins.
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

} // namespace window_scans

#endif // BENCH_WINDOW_SCANS_H
