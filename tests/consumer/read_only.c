/* Read-only texts and stacks given to the routines that only read them, with
 * no cast: this compiles under -Wall -Wextra -Wpedantic -Werror, and the
 * routines leave the stack's cells where they are. */
#include <Lib.h>

#include <stdio.h>

static void Report(const char *text, const stack *sk)
{
    Data_Type wanted;
    wanted.int_ = 20;
    printf("StringBInStringA: %hu\n", StringBInStringA(text, "nan"));
    printf("CountStringBInStringA: %u\n", CountStringBInStringA(text, "a"));
    printf("IndexStringBInStringA: %d\n", (int)(IndexStringBInStringA(text, "nan") - text));
    printf("IndexCharInPointers: %d\n", (int)(IndexCharInPointers(text, text + 5, 'n') - text));
    printf("LastCharOfString: %d\n", (int)(LastCharOfString(text) - text));
    printf("ItemsStack: %u\n", ItemsStack(sk));
    printf("SumStack: %d\n", SumStack(sk));
    printf("FindNumberInStack: %hu\n", FindNumberInStack(sk, wanted));
}

int main(void)
{
    /* The stack's cells are no heap array: a routine that took them off and
     * put them back would hand them to realloc. Those that only read them
     * read them where they are. */
    static Data_Type cells[3] = {{10}, {20}, {30}};
    const stack sk = {cells, 3};

    Report("banana", &sk);
    return 0;
}
