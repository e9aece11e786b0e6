// The mine-field game fed arbitrary bytes as its input: it must run clean
// under the sanitizers and print exactly what a small model of the game kept
// here prints for the same input. The model reads the bomb line and the moves
// by the game's rules: the line is at most 255 characters up to and with its
// newline, and its text ends at a NUL byte; bombs come in groups of four
// characters, column and row at the first and third, and a group cut short
// by the end of the text yields none; a move answer that is not a number from
// 0 to 65535 is asked again, and a move off the board costs no turn.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "game.h"

namespace {

void Fail(const char *why)
{
    std::fprintf(stderr, "game_fuzz: %s\n", why);
    std::abort();
}

struct Model {
    std::string_view input;
    std::size_t next = 0;
    std::string out;
    char board[12][12];

    static bool IsSpace(char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }
    // The next word as a number from 0 to 65535 into *value, which a word
    // that is none leaves alone; false at the end of input.
    bool Answer(long *value, bool *valid)
    {
        while (next < input.size() && IsSpace(input[next]))
            ++next;
        if (next == input.size())
            return false;
        long number = 0;
        bool digits_only = true;
        const std::size_t start = next;
        for (; next < input.size() && !IsSpace(input[next]); ++next) {
            const char c = input[next];
            digits_only = digits_only && c >= '0' && c <= '9';
            if (digits_only && number <= 65535)
                number = number * 10 + (c - '0');
        }
        *valid = digits_only && next > start && number <= 65535;
        if (*valid)
            *value = number;
        return true;
    }
    bool AskMove(std::string_view prompt, long *value)
    {
        for (bool valid = false; !valid;) {
            out += prompt;
            if (!Answer(value, &valid))
                return false;
        }
        return true;
    }
    void PrintBoard()
    {
        out += '\n';
        for (const auto &row : board) {
            for (char cell : row) {
                out += cell;
                out += ',';
            }
            out += '\n';
        }
    }
    void Run()
    {
        for (auto &row : board)
            for (char &cell : row)
                cell = '.';
        PrintBoard();
        out += "Enter bombs (\"x y \"): ";
        if (next == input.size())
            return;
        std::size_t line_end = next;
        while (line_end < input.size() && line_end - next < 255 && input[line_end++] != '\n') {
        }
        const std::string_view line = input.substr(next, line_end - next);
        next = line_end;
        const std::string_view text = line.substr(0, line.find('\0'));

        struct Bomb {
            long x, y;
        };
        std::vector<Bomb> bombs;
        auto ends = [&](std::size_t i) { return i >= text.size() || text[i] == '\n'; };
        // A coordinate is its character's code minus 48, kept in 16 bits
        // unsigned: '/' is 65535, far off the board, not -1 next to it.
        auto coordinate = [](char c) { return (static_cast<unsigned char>(c) - 48L) & 0xFFFF; };
        for (std::size_t i = 0; !ends(i) && !ends(i + 1) && !ends(i + 2); i += 4)
            bombs.push_back({coordinate(text[i]), coordinate(text[i + 2])});

        int turns = 144 - static_cast<int>((text.size() + 1) / 2);
        while (turns > 0) {
            long x = 0, y = 0;
            if (!AskMove("Enter X point: ", &x) || !AskMove("Enter Y point: ", &y))
                return;
            if (x > 11 || y > 11)
                continue;
            int count = 0;
            bool hit = false;
            for (const Bomb &b : bombs) {
                count += (x - b.x == 1 || b.x - x == 1) && (y - b.y == 1 || b.y - y == 1);
                hit = hit || (b.x == x && b.y == y);
            }
            board[y][x] = hit ? '/' : static_cast<char>('0' + count);
            PrintBoard();
            --turns;
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    std::string out;
    console::UseOutput(&out);
    console::UseInputText(input);
    if (RunGame() != 0)
        Fail("exit status not 0");
    console::UseOutput(nullptr);

    Model model;
    model.input = input;
    model.Run();
    if (out != model.out)
        Fail("output differs from the model's");
    return 0;
}
