// Digit rearrangement and digit sums: numbers are taken apart from the units
// digit up (remainder and quotient by 10, both truncating toward zero), so a
// negative number yields negative digits and every result for -n is the
// negation of the one for n.
#include "Lib.h"

// Parity is the lowest bit, so -3 is odd and -4 even, like 3 and 4.
unsigned short EvenNumber(int num)
{
    return static_cast<unsigned short>((num & 1) == 0 ? 1 : 0);
}
