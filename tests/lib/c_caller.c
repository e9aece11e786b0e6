/* Lib from C: the header compiles as C99 and the routines link with C names. */
#include "Lib.h"

#include <stdio.h>

int main(void)
{
    string word = "pr";
    const char *command = "print";
    if (StringCompare(word, command) != 1 || StringLenght(command) != 5) {
        puts("Lib called from C gave a wrong answer");
        return 1;
    }
    return 0;
}
