#include "alienbase.h"
#include "console.h"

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
    // Before a person sees more, what they did is on stable storage.
    console::SetBeforeWait(LetGoOfDataFile);
    if (console::Interactive())
        console::SetBeforeFlush(SyncWrittenRecords);
    const int status = RunShell();
    return console::EndProgram(status);
}
