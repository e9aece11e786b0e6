// Writes a register of a given number of aliens, ids 1 to count, straight
// into a data file: the way to get a large register without a million
// interactive creates.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "alienbase.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_register COUNT FILE\n");
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    std::FILE *out = std::fopen(argv[2], "wb");
    if (count < 0 || out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    static const char *const stars[] = {"Vega", "Rigel", "Sirius", "Betelgeuse", "Aldebaran", "Deneb"};
    std::vector<unsigned char> block;
    block.reserve(32 * 4096);
    for (long i = 1; i <= count; ++i) {
        alien a{};
        a.id = static_cast<int>(i);
        const std::string name = "Zog" + std::to_string(i % 10000);
        name.copy(a.name, sizeof a.name - 1);
        const std::string star = stars[i % 6];
        star.copy(a.star_name, sizeof a.star_name - 1);
        a.age = static_cast<int>(i % 1000);
        unsigned char record[32];
        EncodeAlien(&a, record);
        block.insert(block.end(), record, record + 32);
        if (block.size() >= 32 * 4096 || i == count) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
