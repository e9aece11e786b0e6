/*
 * Runs the game as a command: console setup and argument handling come before play, and the game's
 * status goes out through the console's closing step.
 */
#include "console.h"
#include "game.h"

namespace {

constexpr const char *usage =
    "Usage: game [--help | --version]\n"
    "A mine-field game on a board of 12 by 12 cells. The bombs are typed once,\n"
    "as one line of \"x y \" groups; then each turn names a cell, which shows\n"
    "how many bombs lie diagonally next to it. Answers are read from standard\n"
    "input.\n"
    "In the bomb line x and y are one character each: 0 to 9, or ':' for 10\n"
    "and ';' for 11.\n";

} // namespace

int main(int argc, char **argv)
{
    console::StartProgram();
    console::SetProgramName("game");
    // A negative status lets play begin; 0 or above ends the program here with that status,
    // bypassing EndProgram.
    if (const int status = console::HandleArguments(argc, argv, usage); status >= 0)
        return status;
    const int status = RunGame();
    return console::EndProgram(status);
}
