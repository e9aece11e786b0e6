/* A C program of someone else's that uses the installed Lib. Power sits in
 * an object that also calls libm, one of the C++ runtime's libraries that the
 * package must hand to a C linker. The version macros come with Lib.h; the
 * library it runs with gives its own version, the same. */
#include <Lib.h>

#include <stdio.h>
#include <string.h>

#if LIB_VERSION_NUMBER != LIB_VERSION_MAJOR * 10000 + LIB_VERSION_MINOR * 100 + LIB_VERSION_PATCH
#error "LIB_VERSION_NUMBER is not the number of the version"
#endif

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
    printf("LIB_VERSION_NUMBER: %d\n", LIB_VERSION_NUMBER);
    printf("LibVersion: %s (%s)\n", LibVersion(),
           strcmp(LibVersion(), LIB_VERSION_STRING) == 0 ? "the header's" : "not the header's");
    return 0;
}
