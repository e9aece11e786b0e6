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

#include "fuzz_support.h"
#include "game.h"

namespace {

[[noreturn]] void Fail(const char *why)
{
    fuzz_support::Fail("game_fuzz", why);
}

struct Model : fuzz_support::ModelInput {
    std::string out;
    char board[12][12];

    // The next word as a number from 0 to 65535 into *value, which a word
    // that is none leaves alone; false at the end of input.
    bool Answer(long *value, bool *valid)
    {
        std::string_view word;
        if (!Word(&word))
            return false;
        *valid = AsAnswer(word, value);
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
    const std::string out = fuzz_support::RunOn("game_fuzz", input, RunGame);

    Model model;
    model.input = input;
    model.Run();
    if (out != model.out)
        Fail("output differs from the model's");
    return 0;
}
