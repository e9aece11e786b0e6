// game: a one-player mine-field game on a board of 12 columns by 12 rows.
// The bombs are typed once as one line of "x y " groups; then, for a number
// of turns fixed by that line's length, the player names a cell and it shows
// how many bombs lie diagonally next to it ("/" when it holds one).
#ifndef GAME_GAME_H
#define GAME_GAME_H

// Reads one line into ptr_str: at most size - 1 characters, stopping after a
// newline, which is kept, then a NUL. At the end of input with nothing read
// the buffer is left as it was (console::EndOfInput() tells).
void InputString(char *ptr_str, unsigned int size);

// The number of bombs of the bomb list diagonally next to column loc_x, row
// loc_y, or 65535 when a bomb lies on that cell. The list is read in groups
// of four characters, column and row at the first and third, each taken as
// its code minus '0' (so ':' and ';' are 10 and 11). It ends at a group that
// begins with the NUL or a newline; a group cut short by either yields no
// bomb. row_count and col_count play no part in the result.
unsigned short CheckLocationMatrix(unsigned short loc_x, unsigned short loc_y, unsigned int row_count,
                                   unsigned int col_count, const char *ptr_bomb_vec);

// Writes the one character at c.
void PrintChar(const char *c);

// Copies the one character at ch to copy.
void CopyChar(const char *ch, char *copy);

// Calls insert(type, cell) once for each of the col times row one-byte cells
// from ptr_mat on, in memory order.
void ResetMatrix(void *ptr_mat, unsigned short col, unsigned short row, const void *type,
                 void (*insert)(const void *, void *));

// The whole game on the console: the fresh board, the bomb list, then the
// turns. Ends early, printing nothing more, when input ends. Returns the exit
// status, 0.
int RunGame();

#endif
