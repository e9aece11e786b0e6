// Lib.h included inside a namespace of the program's own: every routine, the
// inline read-only overloads too, is lib::, and the program links. Every
// routine is noexcept.
#include <cstdio>

namespace lib {
#include <Lib.h>
}

static_assert(noexcept(lib::StringLenght("")), "StringLenght is noexcept");
static_assert(noexcept(lib::IndexStringBInStringA(static_cast<const char *>(""), "")),
              "the inline overloads are noexcept");

int main()
{
    const char text[] = "banana";
    lib::string word = "ana";
    lib::stack sk{};
    static_assert(noexcept(lib::PushStack(&sk, lib::Data_Type())), "PushStack is noexcept");
    std::printf("StringBInStringA: %hu\n", lib::StringBInStringA(text, "nan"));
    std::printf("CountStringBInStringA: %u\n", lib::CountStringBInStringA(text, word));
    std::printf("IndexStringBInStringA: %d\n", static_cast<int>(lib::IndexStringBInStringA(text, "nan") - text));
    std::printf("IndexCharInPointers: %d\n", static_cast<int>(lib::IndexCharInPointers(text, text + 5, 'n') - text));
    std::printf("LastCharOfString: %d\n", static_cast<int>(lib::LastCharOfString(text) - text));
    std::printf("LibVersion: %s\n", lib::LibVersion());
}
