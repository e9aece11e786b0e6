// The game's functions in-process: the location check over a table of bomb
// lists, the board filling and the line read.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "console.h"
#include "game.h"

namespace {

struct LocationCase {
    const char *what;
    std::string bombs;
    unsigned short x, y;
    unsigned short expected;
};

TEST(CheckLocationMatrix, Table)
{
    const std::string two = "1 2 3 4 \n"; // bombs at (1, 2) and (3, 4)
    const LocationCase cases[] = {
        {"diagonal to both bombs", two, 2, 3, 2},
        {"diagonal to one bomb", two, 0, 1, 1},
        {"directly below a bomb", two, 1, 3, 0},
        {"directly right of a bomb", two, 2, 2, 0},
        {"two cells away on the diagonal", two, 3, 0, 0},
        // One step on one axis and two on the other is no diagonal neighbour.
        {"one column left and two rows up", "5 5 \n", 4, 3, 0},
        {"one column right and two rows down", "5 5 \n", 6, 7, 0},
        {"one column right and three rows up", "5 5 \n", 6, 2, 0},
        {"two columns left and one row down", "5 5 \n", 3, 6, 0},
        {"two columns right and one row up", "5 5 \n", 7, 4, 0},
        {"two rows from one bomb, diagonal to the other", "5 5 3 3 \n", 4, 7, 0},
        {"diagonal to one, a knight's move from the other", "5 5 3 3 \n", 4, 4, 2},
        {"the board's corner with a bomb two rows up", "0 9 \n", 1, 11, 0},
        {"on a bomb", two, 1, 2, 65535},
        {"on a bomb with bombs diagonally next to it", "1 1 2 2 0 0 \n", 1, 1, 65535},
        {"a position listed twice counts twice", "5 5 5 5 \n", 4, 4, 2},
        {"on a position listed twice", "5 5 5 5 \n", 5, 5, 65535},
        {"';' and ':' are 11 and 10", "; : \n", 11, 10, 65535},
        {"next to column 11, row 10", "; : \n", 10, 9, 1},
        {"column 10, row 11 is not the bomb", "; : \n", 10, 11, 1},
        {"a coordinate of 12 still counts", "< < \n", 11, 11, 1},
        {"capital letters are 17 and up", "A B \n", 16, 17, 1},
        {"codes from 128 up wrap around", "\x80 0 \n", 65361, 1, 1},
        {"separators are not examined", "1x2y3,4;\n", 2, 3, 2},
        {"the last separator may be the terminator", "1 2 3 4", 2, 3, 2},
        {"the newline alone is an empty list", "\n", 0, 0, 0},
        {"the empty text is an empty list", "", 0, 0, 0},
        // Read on past the newline, the text would hold a bomb at (3, 4).
        {"the list ends at a group beginning with the newline", "1 2 \n0 03 4 ", 2, 3, 1},
        {"a group cut at its second character is no bomb", "1 2 3", 2, 3, 1},
        {"a group cut at its third character is no bomb", "1 2 3 ", 2, 3, 1},
        {"a group cut by the newline is no bomb", "1 2 3\n", 2, 3, 1},
        // Were the terminator taken as the row, the bomb would be at row 65488.
        {"no row is made up for a cut group", "3 ", 3, 65488, 0},
        {"nor counted next to it", "3 ", 4, 65487, 0},
    };
    for (const LocationCase &c : cases) {
        // An exact-sized heap copy, so a read past the terminator is caught.
        std::vector<char> text(c.bombs.begin(), c.bombs.end());
        text.push_back('\0');
        EXPECT_EQ(CheckLocationMatrix(c.x, c.y, 12, 12, text.data()), c.expected) << c.what;
        EXPECT_EQ(CheckLocationMatrix(c.x, c.y, 0, 0, text.data()), c.expected) << c.what << " (no size)";
    }
}

std::vector<std::pair<const void *, void *>> insert_calls;

void RecordInsert(const void *type, void *cell)
{
    insert_calls.emplace_back(type, cell);
}

void CopyInsert(const void *type, void *cell)
{
    CopyChar(static_cast<const char *>(type), static_cast<char *>(cell));
}

TEST(ResetMatrix, CallsInsertOncePerCellInMemoryOrder)
{
    char area[] = "########";
    const char fill = 'x';
    insert_calls.clear();
    ResetMatrix(area + 1, 3, 2, &fill, RecordInsert);
    ASSERT_EQ(insert_calls.size(), 6u);
    for (std::size_t i = 0; i < insert_calls.size(); ++i) {
        EXPECT_EQ(insert_calls[i].first, &fill);
        EXPECT_EQ(insert_calls[i].second, area + 1 + i);
    }

    ResetMatrix(area + 1, 3, 2, &fill, CopyInsert);
    EXPECT_STREQ(area, "#xxxxxx#");

    insert_calls.clear();
    ResetMatrix(area, 0, 5, &fill, RecordInsert);
    ResetMatrix(area, 5, 0, &fill, RecordInsert);
    EXPECT_TRUE(insert_calls.empty());
}

// InputString is the console's line read (whose cases console_test.cpp
// holds) on the game's buffer: the size given bounds each read, the line's
// spaces and newline are kept, and at the end of input the buffer keeps what
// it held.
TEST(InputString, ReadsOneLineWithinTheSizeGiven)
{
    char line[4] = "old";
    console::UseInputText("ab cdef\n");
    InputString(line, sizeof line);
    EXPECT_STREQ(line, "ab ");
    InputString(line, 3);
    EXPECT_STREQ(line, "cd");
    InputString(line, sizeof line);
    EXPECT_STREQ(line, "ef\n");
    EXPECT_FALSE(console::EndOfInput());
    InputString(line, sizeof line);
    EXPECT_STREQ(line, "ef\n");
    EXPECT_TRUE(console::EndOfInput());
}

} // namespace
