#include "alienbase.h"
#include "console.h"
#include "register_file.h"

namespace {

constexpr const char *usage =
    "Usage: alienbase [--help | --version]\n"
    "Keep a register of aliens in starship.dat, in the working directory.\n"
    "Command words are read from standard input: print lists the register,\n"
    "create stores an alien, update rewrites one, exit ends.\n";

} // namespace

int main(int argc, char **argv)
{
    console::StartProgram();
    console::SetProgramName("alienbase");
    if (const int status = console::HandleArguments(argc, argv, usage); status >= 0)
        return status;
    // Nobody waits on this program's output or on a person while it holds
    // the register's lock, and before a person sees more, what they did is
    // on stable storage.
    console::SetBeforeWait(LetGoBeforeWait);
    console::SetBeforeFlush(LetGoBeforeOutput);
    const int status = RunShell();
    console::EndProgram();
    return status;
}
