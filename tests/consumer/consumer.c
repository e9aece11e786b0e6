/* A C program of someone else's that uses the installed Lib. Power sits in
 * an object that also calls libm, one of the C++ runtime's libraries that the
 * package must hand to a C linker. The version macros come with Lib.h. */
#include <Lib.h>

#include <stdio.h>

int main(void)
{
    string word = "pr";
    stack sk;
    Data_Type cell;
    int i;

    sk.values = NULL;
    InitStack(&sk);
    for (i = 1; i <= 4; ++i) {
        cell.int_ = 10 * i;
        PushStack(&sk, cell);
    }
    printf("StringCompare: %hu\n", StringCompare(word, "print"));
    printf("CountDigits: %hu\n", CountDigits(-2024));
    printf("Power: %.0f\n", Power(2.0f, 10));
    printf("SumStack: %d\n", SumStack(&sk));
    EmptyStack(&sk);
    printf("IsEmptyStack: %hu\n", IsEmptyStack(&sk));
    printf("LIB_VERSION: %d.%d.%d %s\n", LIB_VERSION_MAJOR, LIB_VERSION_MINOR, LIB_VERSION_PATCH,
           LIB_VERSION_STRING);
    return 0;
}
