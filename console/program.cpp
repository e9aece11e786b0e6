// A program's start and its command line: what every program does before
// its own work.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "version_text.h"
#include "console.h"
#include "console_internal.h"

namespace console {
namespace {

// The text of --version.
void PrintVersion()
{
    Write(ProgramName() + LIB_VERSION_TEXT);
}

void PrintHelp(std::string_view usage, std::string_view options)
{
    Write(usage);
    Write("\n");
    if (!options.empty())
        Write(options);
    Write("  -h, --help  show this help and exit\n"
          "  --version   show the version and exit\n"
          "  --          end of the options; nothing may follow\n"
          "\nMore in the manual page: man " + ProgramName() + "\n");
}

// Writes out an option's output: 0, or 1 when it could not be written (said
// on standard error as it failed).
int FinishOption()
{
    Flush();
    return OutputFailed() ? 1 : 0;
}

int Refuse(std::string_view what, std::string_view argument)
{
    const std::string &name = ProgramName();
    WriteToDescriptor(2, name + ": " + std::string(what) + " " + Quoted(argument) + "\nTry '" + name +
                                     " --help' for more information.\n");
    return 2;
}

} // namespace

void StartProgram()
{
    // Each is opened only once every lower one is open, so open() hands
    // back exactly the descriptor that was missing.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

int HandleArguments(int argc, const char *const *argv, std::string_view usage, std::string_view options)
{
    if (argc < 2)
        return -1;
    const std::string_view argument = argv[1];
    if (argument == "--") {
        // The end of the options: what follows would be an operand, and
        // the programs take none.
        return argc == 2 ? -1 : Refuse("extra operand", argv[2]);
    }
    if (argument == "--help" || argument == "-h") {
        PrintHelp(usage, options);
        return FinishOption();
    }
    if (argument == "--version") {
        PrintVersion();
        return FinishOption();
    }
    return Refuse("unrecognized argument", argument);
}

} // namespace console
