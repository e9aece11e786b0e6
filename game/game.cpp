// The mine-field game: a 12 by 12 board of one-byte cells, the bomb list
// read once as a line of text, and the turns.
#include "game.h"

#include <string>

#include "Lib.h"
#include "console.h"

namespace {

constexpr unsigned short board_size = 12;

// A bomb list's text ends at its NUL, or at the newline that the line read
// leaves at its end.
bool EndOfText(char c)
{
    return c == '\0' || c == '\n';
}

// Calls visit(group, bomb_x, bomb_y) for each bomb of the list, in order.
// A group needs its column, separator and row inside the text; the checks
// stop at the first end character, so nothing past it is read. A coordinate
// is CharToNumber of its character: '0' to '9' give 0 to 9, ':' and ';' give
// 10 and 11, and characters below '0' or from 128 up wrap to values near
// 65535. Returns where the walk stopped: at an end character, or at a last
// group cut short by one.
template <class Visit>
const char *ForEachBomb(const char *list, Visit visit)
{
    const char *group = list;
    for (; !EndOfText(group[0]) && !EndOfText(group[1]) && !EndOfText(group[2]); group += 4) {
        visit(group, CharToNumber(&group[0]), CharToNumber(&group[2]));
        if (group[3] == '\0')
            return group + 3; // the text ends with this group's last separator missing
    }
    return group;
}

bool OnBoard(unsigned short x, unsigned short y)
{
    return x < board_size && y < board_size;
}

// What every refused group of the bomb line is told: how a cell is named.
constexpr const char *group_hint =
    "; a group is \"x y \", x and y each one character: 0 to 9, or ':' for 10 and ';' for 11";

// Tells a person at the terminal what the bomb line put on the board: each
// group that names no cell of it, then the bombs placed and the turns. The
// line is typed unseen, so a notice names a group by its number alone,
// never by what it holds.
void ExplainBombLine(const char *bombs, unsigned short turns)
{
    if (!console::Interactive())
        return;
    unsigned int placed = 0;
    unsigned int number = 0;
    const char *stop = ForEachBomb(bombs, [&](const char *, unsigned short x, unsigned short y) {
        ++number;
        if (OnBoard(x, y))
            ++placed;
        else
            console::Notice("group " + std::to_string(number) + " of the bomb line names no cell of the board" +
                            group_hint);
    });
    if (!EndOfText(*stop))
        console::Notice("group " + std::to_string(number + 1) +
                        " of the bomb line is cut short and names no cell of the board" + group_hint);
    console::Notice(std::to_string(placed) + (placed == 1 ? " bomb" : " bombs") + " placed; " +
                    std::to_string(turns) + (turns == 1 ? " turn" : " turns"));
}

// Prints the col times row one-byte cells from ptr_mat on, row by row: a
// newline before the first cell of each row, a comma after every cell, and a
// newline after the last. The game's own board printer, kept out of reach of
// Lib's printer of integer matrices of the same name.
void PrintMatrix(const void *ptr_mat, unsigned short col, unsigned short row, void (*print)(const void *))
{
    // 65535 * 65535 still fits in 32 unsigned bits; with col 0 there are no
    // cells, so the row test never divides by 0.
    const unsigned int cells = static_cast<unsigned int>(col) * row;
    const unsigned char *cell = static_cast<const unsigned char *>(ptr_mat);
    for (unsigned int number = 0; number < cells; ++number) {
        if (number % col == 0)
            console::WriteChar('\n');
        print(cell + number);
        console::WriteChar(',');
    }
    console::WriteChar('\n');
}

// The board routines hand their callbacks untyped cells; these pass them on
// to the character routines.
void PrintCell(const void *cell)
{
    PrintChar(static_cast<const char *>(cell));
}

void CopyCell(const void *fill, void *cell)
{
    CopyChar(static_cast<const char *>(fill), static_cast<char *>(cell));
}

// Asks `prompt` until a number from 0 to 65535 is typed; false when input
// ends first. Any other answer is dropped and the prompt comes again; at a
// terminal it is named, with the range of the board, where a number is
// wanted.
bool AskPoint(const char *prompt, unsigned short *point)
{
    for (;;) {
        console::Write(prompt);
        long long value = 0;
        switch (console::ReadNumber(0, 65535, &value)) {
        case console::Number::ok:
            *point = static_cast<unsigned short>(value);
            return true;
        case console::Number::invalid:
            console::Notice(console::Quoted(console::LastWord()) + " is not a number from 0 to " +
                            std::to_string(board_size - 1));
            continue;
        case console::Number::end:
            return false;
        }
    }
}

// Asks for a cell until one on the board is named; false when input ends
// first. A cell off the board is not written and costs no turn. At a
// terminal a column off the board is said at once; the row is still asked,
// as it always is, and then the move again.
bool AskMove(unsigned short *x_point, unsigned short *y_point)
{
    const std::string range = " is off the board; columns and rows go from 0 to 11";
    for (;;) {
        if (!AskPoint("Enter X point: ", x_point))
            return false;
        const bool column_off = *x_point >= board_size;
        if (column_off)
            console::Notice("column " + std::to_string(*x_point) + range +
                            " (the row asked next is dropped, and the move asked again)");
        if (!AskPoint("Enter Y point: ", y_point))
            return false;
        if (OnBoard(*x_point, *y_point))
            return true;
        if (!column_off)
            console::Notice("column " + std::to_string(*x_point) + ", row " + std::to_string(*y_point) + range);
    }
}

} // namespace

void InputString(char *ptr_str, unsigned int size)
{
    console::ReadLine(ptr_str, size);
}

unsigned short CheckLocationMatrix(unsigned short loc_x, unsigned short loc_y, unsigned int /*row_count*/,
                                   unsigned int /*col_count*/, const char *ptr_bomb_vec)
{
    unsigned short count = 0;
    bool bomb_here = false;
    ForEachBomb(ptr_bomb_vec, [&](const char *, unsigned short bomb_x, unsigned short bomb_y) {
        // Widened to int, so nothing wraps at 0 or 65535.
        const int diff_x = static_cast<int>(loc_x) - static_cast<int>(bomb_x);
        const int diff_y = static_cast<int>(loc_y) - static_cast<int>(bomb_y);
        if ((diff_x == 1 || diff_x == -1) && (diff_y == 1 || diff_y == -1))
            ++count;
        if (bomb_x == loc_x && bomb_y == loc_y)
            bomb_here = true;
    });
    return bomb_here ? 65535 : count;
}

void PrintChar(const char *c)
{
    console::WriteChar(*c);
}

void CopyChar(const char *ch, char *copy)
{
    *copy = *ch;
}

void ResetMatrix(void *ptr_mat, unsigned short col, unsigned short row, const void *type,
                 void (*insert)(const void *, void *))
{
    const unsigned int cells = static_cast<unsigned int>(col) * row;
    unsigned char *cell = static_cast<unsigned char *>(ptr_mat);
    for (unsigned int number = 0; number < cells; ++number)
        insert(type, cell + number);
}

int RunGame()
{
    char mat[board_size][board_size];
    char sign_uncover = '.';
    string bombs = "";
    unsigned short count_bombs = 0;
    unsigned short x_point = 0;
    unsigned short y_point = 0;

    ResetMatrix(mat, board_size, board_size, &sign_uncover, CopyCell);
    PrintMatrix(mat, board_size, board_size, PrintCell);
    console::Write("Enter bombs (\"x y \"): ");
    {
        // The bombs are the game's secret: the line is not shown on the terminal.
        const console::HiddenInput hidden;
        InputString(bombs, sizeof bombs);
    }
    if (console::EndOfInput())
        return 0; // no bomb line: there is nothing to play on

    // The cells less half the line's length rounded up, newline counted:
    // between 16 and 144, since the line holds at most 255 characters.
    unsigned short count_null_place =
        static_cast<unsigned short>(board_size * board_size - (StringLenght(bombs) + 1) / 2);
    ExplainBombLine(bombs, count_null_place);
    const unsigned short turns = count_null_place;
    for (; count_null_place != 0; --count_null_place) {
        if (!AskMove(&x_point, &y_point))
            return 0;
        count_bombs = CheckLocationMatrix(x_point, y_point, board_size, board_size, bombs);
        // The count's low byte on top of '0': 65535, a bomb, shows as '/'.
        mat[y_point][x_point] = static_cast<char>(static_cast<unsigned char>('0' + count_bombs));
        PrintMatrix(mat, board_size, board_size, PrintCell);
        // A bomb ends nothing: the game has no end but its last turn.
        if (count_bombs == 65535)
            console::Notice("a bomb at column " + std::to_string(x_point) + ", row " + std::to_string(y_point) +
                            " (shown as '/'); the game goes on to its last turn");
    }
    console::Notice("all " + std::to_string(turns) + " turns are played; the game is over");
    return 0;
}
