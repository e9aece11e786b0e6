// game end to end: the built program fed a whole session on its standard
// input, its whole standard output compared byte for byte; and at a terminal,
// what it says of the bomb line.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_on_terminal.h"
#include "run_program.h"

namespace {

using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::Session;
using testing_support::TempDir;

const std::string bomb_prompt = "Enter bombs (\"x y \"): ";
const std::string x_prompt = "Enter X point: ";
const std::string y_prompt = "Enter Y point: ";
const std::string fresh_line = ".,.,.,.,.,.,.,.,.,.,.,.,\n";

// The board as the player sees it: cells[y][x], "." where nothing is shown.
struct Board {
    char cells[12][12];
    Board()
    {
        for (auto &row : cells)
            for (char &cell : row)
                cell = '.';
    }
    std::string Printed() const
    {
        std::string text = "\n";
        for (const auto &row : cells) {
            for (char cell : row) {
                text += cell;
                text += ',';
            }
            text += '\n';
        }
        return text;
    }
};

// One answer to the two move prompts and what the named cell then shows;
// shows 0 for a cell off the board, which prints no board.
struct Move {
    unsigned x, y;
    char shows;
};

std::string MovesInput(const std::vector<Move> &moves)
{
    std::string input;
    for (const Move &m : moves)
        input += std::to_string(m.x) + " " + std::to_string(m.y) + "\n";
    return input;
}

// The fresh board, the bomb prompt, then the prompts and board of each move.
std::string Played(const std::vector<Move> &moves)
{
    Board board;
    std::string out = board.Printed() + bomb_prompt;
    for (const Move &m : moves) {
        out += x_prompt + y_prompt;
        if (m.shows == 0)
            continue;
        board.cells[m.y][m.x] = m.shows;
        out += board.Printed();
    }
    return out;
}

// "5 5 " 63 times and "5 5": the longest line that fits, 64 bombs at (5, 5).
std::string LongestLine()
{
    std::string line;
    for (int i = 0; i < 63; ++i)
        line += "5 5 ";
    return line + "5 5";
}

class Game : public ::testing::Test {
protected:
    RunResult Run(const std::string &input)
    {
        RunResult result = RunProgram(GAME_PATH, dir_.path(), input);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        return result;
    }

    TempDir dir_;
};

TEST_F(Game, FreshBoardThenBombPromptAndEndOfInputThere)
{
    std::string fresh = "\n";
    for (int i = 0; i < 12; ++i)
        fresh += fresh_line;
    EXPECT_EQ(Run("").out, fresh + bomb_prompt);
}

// Whole games: the bomb line, then every move its turns allow; a move typed
// after the last turn is never asked for. The turns are 144 less half the
// line's length, newline counted, rounded up.
TEST_F(Game, WholeGamesLastTheirTurnsAndEndSilently)
{
    std::vector<Move> trailing_space = {
        {2, 3, '2'}, // diagonal to both bombs
        {1, 3, '0'}, // directly below a bomb
        {1, 2, '/'}, // the bomb, and play goes on
    };
    while (trailing_space.size() < 139)
        trailing_space.push_back({0, 0, '0'});
    std::vector<Move> every_cell;
    for (unsigned cell = 0; cell < 143; ++cell)
        every_cell.push_back({cell % 12, cell / 12, '0'});
    const struct {
        const char *what;
        std::string line; // its newline follows
        std::vector<Move> moves;
    } cases[] = {
        {"two bombs and a trailing space: 139 turns", "1 2 3 4 ", trailing_space},
        {"the same two bombs without it: 140 turns", "1 2 3 4", std::vector<Move>(140, Move{2, 3, '2'})},
        {"an empty line: 143 turns, each cell showing 0", "", every_cell},
        {"the longest line: 16 turns",
         LongestLine(),
         {
             {4, 4, 'p'}, {6, 6, 'p'}, {4, 6, 'p'}, {6, 4, 'p'}, // 64 bombs, shown as '0' + 64
             {5, 5, '/'}, {5, 4, '0'}, {4, 5, '0'}, {6, 5, '0'}, {5, 6, '0'},
             {3, 3, '0'}, {7, 7, '0'}, {0, 0, '0'}, {11, 11, '0'}, {11, 0, '0'}, {0, 11, '0'},
             {5, 5, '/'}, // naming a cell again uses another turn
         }},
        // A cell off the board is asked again and costs no turn: 16 moves
        // on the board make the whole game.
        {"moves off the board cost no turn",
         LongestLine(),
         {
             {12, 0, 0}, {0, 12, 0}, {65535, 65535, 0},
             {4, 4, 'p'}, {11, 11, '0'}, {12, 12, 0}, {5, 5, '/'},
             {0, 0, '0'}, {1, 0, '0'}, {2, 0, '0'}, {3, 0, '0'}, {4, 0, '0'}, {5, 0, '0'}, {6, 0, '0'},
             {7, 0, '0'}, {8, 0, '0'}, {9, 0, '0'}, {10, 0, '0'}, {11, 0, '0'}, {100, 3, 0}, {0, 1, '0'},
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.line + "\n" + MovesInput(c.moves) + "5 5\n").out, Played(c.moves));
    }
}

TEST_F(Game, XIsTheColumnAndYTheRow)
{
    const std::string out = Run("\n0 11\n").out;
    EXPECT_EQ(out, Played({{0, 11, '0'}}) + x_prompt);
    // The last line of the board printed before the final prompt.
    const std::string last_line = "0,.,.,.,.,.,.,.,.,.,.,.,\n";
    EXPECT_EQ(out.substr(out.size() - x_prompt.size() - last_line.size(), last_line.size()), last_line);
}

TEST_F(Game, RestOfAnOverlongLineAnswersTheFirstMove)
{
    // 64 groups: the line is cut after 255 characters, and " 4 4\n" is left.
    std::string line;
    for (int i = 0; i < 64; ++i)
        line += "5 5 ";
    EXPECT_EQ(Run(line + "4 4\n").out, Played({{4, 4, 'p'}}) + x_prompt);
}

// At a terminal the game says what the bomb line put on the board. A line
// cut at its 255 characters keeps its last group's column, separator and
// row, and loses only the separator after them: that group is read whole,
// never reported as cut short. The rest of the line answers the first move,
// as it does on a pipe.
TEST_F(Game, AtATerminalALineCutBetweenGroupsEndsWithAWholeGroup)
{
    std::string off_board_last; // 63 bombs, then a group of a column ':' less two
    for (int i = 0; i < 63; ++i)
        off_board_last += "5 5 ";
    off_board_last += "x 5";
    const struct {
        const char *what;
        std::string input;
        std::string notices;
        std::string out;
    } cases[] = {
        {"64 bombs, the last one's separator cut", LongestLine() + " 4 4\n", "game: 64 bombs placed; 16 turns\n",
         Played({{4, 4, 'p'}}) + x_prompt},
        {"a last group that names no cell, its separator cut", off_board_last + " 4 4\n",
         "game: group 64 of the bomb line names no cell of the board; a group is \"x y \", x and y each one "
         "character: 0 to 9, or ':' for 10 and ';' for 11\ngame: 63 bombs placed; 16 turns\n",
         Played({{4, 4, 'o'}}) + x_prompt},
    };
    for (const auto &c : cases) {
        testing_support::TerminalSession game(GAME_PATH, dir_.path());
        ASSERT_TRUE(game.WaitForOutput(bomb_prompt)) << c.what;
        game.Type(c.input);
        ASSERT_TRUE(game.WaitForOutput(c.out)) << c.what << "\n" << game.output();
        game.TypeEndOfInput();
        EXPECT_EQ(game.Finish(), 0) << c.what;
        EXPECT_EQ(game.error(), c.notices) << c.what;
        EXPECT_EQ(game.output(), c.out) << c.what;
    }
}

TEST_F(Game, AnswerThatIsNotAMoveNumberAsksTheSamePromptAgain)
{
    Board board;
    board.cells[3][2] = '2';
    EXPECT_EQ(Run("1 2 3 4 \nx 1e1 2 65536 -3 3\n").out,
              Played({}) + x_prompt + x_prompt + x_prompt + y_prompt + y_prompt + y_prompt + board.Printed() +
                  x_prompt);
}

// A coordinate with a sign is no move number, whatever its value: it is
// refused and the same prompt comes again.
TEST_F(Game, SignedAnswersAreAskedAgain)
{
    Board board;
    board.cells[3][2] = '2';
    const std::string moved = board.Printed() + x_prompt;
    const struct {
        const char *answers;
        std::string out;
    } cases[] = {
        {"-1 2 3", x_prompt + x_prompt + y_prompt + moved},
        {"+2 2 3", x_prompt + x_prompt + y_prompt + moved},
        {"-0 2 3", x_prompt + x_prompt + y_prompt + moved},
        {"2 -1 3", x_prompt + y_prompt + y_prompt + moved},
        {"2 +3 3", x_prompt + y_prompt + y_prompt + moved},
        {"+2 -3 -65535 2 +3 3", x_prompt + x_prompt + x_prompt + x_prompt + y_prompt + y_prompt + moved},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Run("1 2 3 4 \n" + std::string(c.answers) + "\n").out, Played({}) + c.out) << c.answers;
}

// A separator is any byte but the end of the text, those of 0x80 and above
// (negative as a signed char) included: the list goes on after them. Both
// lines hold bombs at column 1, row 2 and column 3, row 4.
TEST_F(Game, SeparatorsFrom0x80OnDoNotEndTheBombList)
{
    const std::vector<Move> moves = {{2, 3, '2'}, {1, 2, '/'}, {3, 4, '/'}};
    for (const std::string line : {"1\x80" "2\xff" "3\x80" "4\x80", "1\xfe" "2\x81" "3\xc3" "4"}) {
        EXPECT_EQ(Run(line + "\n" + MovesInput(moves)).out, Played(moves) + x_prompt)
            << testing::PrintToString(line);
    }
}

// At a terminal a column off the board is said as soon as it is typed,
// before the row is asked for, however far off it lies.
TEST_F(Game, AtATerminalAColumnOffTheBoardIsSaidAtOnce)
{
    for (const unsigned column : {12u, 13u, 200u, 65535u}) {
        testing_support::TerminalSession game(GAME_PATH, dir_.path());
        ASSERT_TRUE(game.WaitForOutput(bomb_prompt)) << column;
        game.Type("1 2 3 4 \n");
        ASSERT_TRUE(game.WaitForOutput(x_prompt)) << column;
        game.Type(std::to_string(column) + "\n");
        EXPECT_TRUE(game.WaitForError("game: column " + std::to_string(column) +
                                      " is off the board; columns and rows go from 0 to 11 (the row asked next is "
                                      "dropped, and the move asked again)\n"))
            << column << ": " << game.error();
        game.Type("0\n");
        ASSERT_TRUE(game.WaitForOutput(y_prompt + x_prompt)) << column;
        game.TypeEndOfInput();
        EXPECT_EQ(game.Finish(), 0) << column;
    }
}

// At a terminal where standard error is shown, the bomb line's prompt says
// once that typing is hidden; the moves, shown as typed, say nothing.
TEST_F(Game, AtATerminalTheBombLineSaysTypingIsHidden)
{
    testing_support::TerminalOptions options;
    options.output_on_terminal = true;
    options.error_on_terminal = true;
    testing_support::TerminalSession game(GAME_PATH, dir_.path(), options);
    std::string screen = bomb_prompt + "(typing is hidden)";
    ASSERT_TRUE(game.WaitForScreen(screen)) << game.screen();
    game.Type("1 2 3 4 \n");
    screen += "\r\ngame: 2 bombs placed; 139 turns\r\n" + x_prompt;
    ASSERT_TRUE(game.WaitForScreen(screen)) << game.screen();
    game.Type("1\n");
    screen += "1\r\n" + y_prompt;
    ASSERT_TRUE(game.WaitForScreen(screen)) << game.screen();
    game.TypeEndOfInput();
    EXPECT_EQ(game.Finish(), 0);
    // The fresh board before it, and the newline after the last prompt at
    // the end of input.
    const std::string played = Played({});
    std::string board;
    for (const char c : played.substr(0, played.size() - bomb_prompt.size())) {
        if (c == '\n')
            board += '\r';
        board += c;
    }
    EXPECT_EQ(game.screen(), board + screen + "\r\n");
}

// At a terminal an answer that is no coordinate is named with the board's
// range; the prompts are those of a pipe.
TEST_F(Game, AtATerminalARefusedCoordinateNamesTheBoardsRange)
{
    const std::string typed = "1 2 3 4 \nx 65536 2 -0 1e1 3\n";
    testing_support::TerminalSession game(GAME_PATH, dir_.path());
    game.Type(typed);
    game.TypeEndOfInput();
    EXPECT_EQ(game.Finish(), 0);
    std::string notices = "game: 2 bombs placed; 139 turns\n";
    for (const char *word : {"x", "65536", "-0", "1e1"})
        notices += std::string("game: '") + word + "' is not a number from 0 to 11\n";
    EXPECT_EQ(game.error(), notices);
    EXPECT_EQ(game.output(), Run(typed).out);
}

TEST_F(Game, EndOfInputDuringATurnEndsAtOnce)
{
    EXPECT_EQ(Run("1 2 3 4 \n2").out, Played({}) + x_prompt + y_prompt);
    EXPECT_EQ(Run("1 2 3 4 \n2 3\n1").out, Played({{2, 3, '2'}}) + x_prompt + y_prompt);
}

// At a terminal each prompt must be visible before the program waits.
TEST_F(Game, PromptsAreShownBeforeEachRead)
{
    Session game(GAME_PATH, dir_.path());
    ASSERT_TRUE(game.WaitFor(Played({})));
    game.Send("1 2 3 4 \n");
    ASSERT_TRUE(game.WaitFor(x_prompt));
    game.Send("1\n");
    ASSERT_TRUE(game.WaitFor(y_prompt));
    game.Send("2\n");
    EXPECT_TRUE(game.WaitFor(Played({{1, 2, '/'}}) + x_prompt));
    EXPECT_EQ(game.Finish(), 0);
}

} // namespace
