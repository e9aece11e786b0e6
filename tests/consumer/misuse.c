/* Calls that break a routine's contract, each of which the compiler must
 * warn about: a null text, and an array read past its end. */
#include <Lib.h>

#include <stddef.h>

unsigned short NullText(void);
unsigned short ShortArray(void);

unsigned short NullText(void)
{
    return StringLenght(NULL);
}

unsigned short ShortArray(void)
{
    const int two[2] = {1, 2};
    return SumInArray(two, 3, 3);
}
