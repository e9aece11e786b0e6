// The read-only C++ overloads of StringBInStringA, IndexStringBInStringA and
// CountStringBInStringA, under the C++ names that programs built against them
// link to. Lib.h gives C++ callers the first and the last as the C routines
// themselves, which take a read-only A, and the second inline. Lib.h is read
// inside a namespace here, so that its declarations do not collide with these
// definitions; the routines it declares are the library's own all the same.
namespace lib {
#include "Lib.h"
}

#pragma GCC visibility push(default)

unsigned short StringBInStringA(const char *start_string_a, const char *start_string_b) noexcept
{
    return lib::StringBInStringA(start_string_a, start_string_b);
}

const char *IndexStringBInStringA(const char *start_string_a, const char *start_string_b) noexcept
{
    return lib::IndexStringBInStringA(start_string_a, start_string_b);
}

unsigned int CountStringBInStringA(const char *start_string_a, const char *start_string_b) noexcept
{
    return lib::CountStringBInStringA(start_string_a, start_string_b);
}

#pragma GCC visibility pop
