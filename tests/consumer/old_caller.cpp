// A program as built against Lib 1.1.0: the routines it calls declared as
// that release's Lib.h declared them, the read-only searches as C++
// overloads. run.sh links it to a library that exports 1.1.0's symbols and
// nothing else, with a table of every one of them, and runs it with this
// tree's libLib.so.1, each symbol bound at start.
#include <cstdio>

extern "C" {
unsigned short StringBInStringA(char *start_string_a, const char *start_string_b);
char *IndexStringBInStringA(char *start_string_a, const char *start_string_b);
double Sqrt(double number, short root);
int LinkedSymbols(void);
}
unsigned short StringBInStringA(const char *start_string_a, const char *start_string_b);
const char *IndexStringBInStringA(const char *start_string_a, const char *start_string_b);
unsigned int CountStringBInStringA(const char *start_string_a, const char *start_string_b);

int main()
{
    const char text[] = "banana";
    char writable[] = "banana";
    std::printf("symbols: %d\n", LinkedSymbols());
    std::printf("StringBInStringA: %hu %hu\n", StringBInStringA(text, "nan"), StringBInStringA(writable, "x"));
    std::printf("IndexStringBInStringA: %d %d\n", static_cast<int>(IndexStringBInStringA(text, "nan") - text),
                static_cast<int>(IndexStringBInStringA(writable, "na") - writable));
    std::printf("CountStringBInStringA: %u\n", CountStringBInStringA(text, "a"));
    std::printf("Sqrt: %g\n", Sqrt(27.0, 3));
}
