// A C++ program of someone else's that uses the installed Lib, the read-only
// overloads that only C++ gets included.
#include <Lib.h>

#include <iostream>

int main()
{
    const char text[] = "consumer";
    const char *end = LastCharOfString(text);
    const char *found = IndexStringBInStringA(text, "sum");
    string fruit = "banana";
    const unsigned int count = CountStringBInStringA(fruit, "ana");
    string reversed = "consumer";
    ReverseString(reversed);

    std::cout << "LastCharOfString: " << end - text << '\n'
              << "IndexStringBInStringA: " << found - text << '\n'
              << "CountStringBInStringA: " << count << '\n'
              << "ReverseString: " << reversed << '\n'
              << "Equality: " << Equality(-7, -7) << '\n';
}
