/* Read-only texts and stacks given to the routines that only read them, with
 * no cast: this compiles under -Wall -Wextra -Wpedantic -Werror. */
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
    stack sk;
    Data_Type cell;
    int i;

    InitStack(&sk);
    for (i = 1; i <= 3; ++i) {
        cell.int_ = 10 * i;
        PushStack(&sk, cell);
    }
    Report("banana", &sk);
    EmptyStack(&sk);
    return 0;
}
