/* Lib.h included twice, compiled as C and as C++: the header needs nothing
 * included before it, and the second inclusion adds nothing. */
#include <Lib.h>
#include <Lib.h>

unsigned short HeaderTwice(void);

unsigned short HeaderTwice(void)
{
    string word = "pr";
    return StringCompare(word, "print");
}
