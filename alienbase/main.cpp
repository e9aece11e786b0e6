#include <unistd.h>

#include <string>
#include <string_view>

#include "alienbase.h"
#include "console.h"
#include "register_file.h"

namespace {

constexpr const char *usage =
    "Usage: alienbase [--help | --version]\n"
    "  or:  alienbase --check\n"
    "Keep a register of aliens in starship.dat, in the working directory.\n"
    "Command words are read from standard input: print lists the register,\n"
    "create stores an alien, update rewrites one, exit ends.\n";

// Listed before the options every program knows; --check itself is taken
// before them, in main.
constexpr const char *own_options =
    "  --check     read starship.dat without changing it and report its\n"
    "              records, a torn tail, holes, an id 0, ids stored twice\n"
    "              and text fields without their zero; the status is 0 when\n"
    "              healthy, 1 when something was found, 2 when it cannot be\n"
    "              read\n";

// alienbase --check, which takes nothing after it.
int Check(int argc, char **argv)
{
    if (argc > 2) {
        console::ErrorLine("extra operand " + console::Quoted(argv[2]) +
                           "\nTry 'alienbase --help' for more information.");
        return 2;
    }
    return CheckRegister();
}

} // namespace

int main(int argc, char **argv)
{
    console::StartProgram();
    console::SetProgramName("alienbase");
    if (argc >= 2 && std::string_view(argv[1]) == "--check")
        return Check(argc, argv);
    if (const int status = console::HandleArguments(argc, argv, usage, own_options); status >= 0)
        return status;
    // Nobody waits on this program's output or on a person while it holds
    // the register's lock, and before a person sees more, what they did is
    // on stable storage.
    console::SetBeforeWait(LetGoBeforeWait);
    console::SetBeforeFlush(LetGoBeforeOutput);
    // As ls does: the escape is for the reader of the listing.
    SetListingAtTerminal(::isatty(1) != 0);
    const int status = RunShell();
    return console::EndProgram(status);
}
