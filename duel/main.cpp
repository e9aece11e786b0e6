/*
 * Settles the command line first and plays the duel only when that yields no exit status.
 */
#include "console.h"
#include "duel.h"

namespace {

constexpr const char *usage =
    "Usage: duel [--help | --version]\n"
    "A number duel for two players at one keyboard. Each sets a secret of four\n"
    "different digits, then they take turns guessing the other's; each guess\n"
    "is answered with its Damage (right digit, right place) and Target\n"
    "Shooting (right digit, wrong place). Answers are read from standard input.\n";

} // namespace

int main(int argc, char **argv)
{
    console::StartProgram();
    console::SetProgramName("duel");
    // A lone "--" gives -1, so play starts; an unknown argument gives 2.
    if (const int status = console::HandleArguments(argc, argv, usage); status >= 0)
        return status;
    const int status = RunDuel();
    // Writes out what is still buffered; a failed write turns the duel's 0 into 1.
    return console::EndProgram(status);
}
