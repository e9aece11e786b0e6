// Substring search and removal. Nothing is allocated or copied to compare a
// piece of A with B: the scan cuts A short behind the current window by
// exchanging a NUL into it, compares, and exchanges A's character back, so a
// search leaves A exactly as it was.
#include "Lib.h"

namespace {

// Where the scan stopped: the first window that matched, or the last window
// tried when none did; null when A is shorter than B and no window fits.
struct Scan {
    char *window;
    unsigned short matches;
};

// Tries the windows of A, each as many characters long as B, from A's start
// one position at a time, while the window lies wholly within A. An empty B
// gives empty windows, one at each position up to A's terminator, and each of
// them matches.
Scan ScanWindows(char *start_string_a, const char *start_string_b, bool stop_at_first)
{
    const unsigned short n = StringLenght(start_string_b);

    // The first window is measured one character at a time, so an A shorter
    // than B is never read past its terminator.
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
        // The character at the window's end becomes the next window's last
        // one; when it is the terminator, the next window would not fit.
        if (*window_end == '\0')
            break;
        ++window;
        ++window_end;
    }
    return {window, matches};
}

} // namespace

unsigned short StringBInStringA(char *start_string_a, const char *start_string_b)
{
    return ScanWindows(start_string_a, start_string_b, true).matches == 0 ? 0 : 1;
}

char *IndexStringBInStringA(char *start_string_a, const char *start_string_b)
{
    const Scan scan = ScanWindows(start_string_a, start_string_b, true);
    return scan.window == nullptr ? start_string_a : scan.window;
}

// The same windows as the writable form, but each is compared by asking
// whether B is a leading part of A from the window on: that comparison stops
// at B's terminator or at the first mismatch, A's terminator included, so it
// needs no NUL planted in A.
const char *IndexStringBInStringA(const char *start_string_a, const char *start_string_b)
{
    const unsigned short n = StringLenght(start_string_b);
    const char *window_end = start_string_a;
    for (unsigned short i = 0; i < n; ++i, ++window_end)
        if (*window_end == '\0')
            return start_string_a;

    const char *window = start_string_a;
    while (StringCompare(start_string_b, window) == 0 && *window_end != '\0') {
        ++window;
        ++window_end;
    }
    return window;
}

unsigned int CountStringBInStringA(char *start_string_a, const char *start_string_b)
{
    return ScanWindows(start_string_a, start_string_b, false).matches;
}

// Without an occurrence A stays as it is: the last window the scan tried is
// no occurrence, and cutting it out would lose A's last characters. An empty
// B removes nothing.
void RemoveStringBFromStringA(char *start_string_a, const char *start_string_b)
{
    const unsigned short n = StringLenght(start_string_b);
    if (n == 0)
        return;
    const Scan scan = ScanWindows(start_string_a, start_string_b, true);
    if (scan.matches == 0)
        return;
    // The rest of A and its terminator move n places toward A's start; the
    // forward copy makes this overlapping move correct.
    CopyString(scan.window, scan.window + n);
}

// The number of removals is fixed before the first one, so an occurrence
// that only arises when a removal joins the text around it is removed only as
// far as that number reaches. Overlapping occurrences count more removals
// than there are to make; the extra calls find nothing and change nothing.
void RemoveAllStringBFromStringA(char *start_stringA_index, const char *start_stringB_index)
{
    const unsigned short removals =
        static_cast<unsigned short>(CountStringBInStringA(start_stringA_index, start_stringB_index));
    for (unsigned short i = 0; i < removals; ++i)
        RemoveStringBFromStringA(start_stringA_index, start_stringB_index);
}
