// Notices for a person at a terminal, and the program's name they carry.
#include <unistd.h>

#include <string>

#include "console.h"
#include "console_internal.h"

namespace console {
namespace {

std::string program_name = "program";
int interactive = -1; // -1 until decided

} // namespace

void SetProgramName(std::string_view name)
{
    program_name.assign(name);
}

const std::string &ProgramName()
{
    return program_name;
}

void ErrorLine(std::string_view text)
{
    std::string line;
    line.reserve(program_name.size() + text.size() + 3);
    line.append(program_name).append(": ").append(text).push_back('\n');
    WriteToDescriptor(2, line);
}

bool Interactive()
{
    if (interactive < 0)
        interactive = ::isatty(0) ? 1 : 0;
    return interactive == 1;
}

void SetInteractive(bool is_interactive)
{
    interactive = is_interactive ? 1 : 0;
}

void Notice(std::string_view text)
{
    if (!Interactive())
        return;
    Flush();
    // Where output and notices share the screen, a notice that follows a
    // prompt answered ahead starts on a line of its own. The newline goes
    // with the notice, so standard output stays as it always is.
    static const bool same_screen = ::isatty(1) && ::isatty(2);
    std::string line;
    line.reserve(program_name.size() + text.size() + 4);
    if (detail::LineOpen() && same_screen && !detail::OutputToSink())
        line.push_back('\n');
    detail::LineEnded();
    line.append(program_name).append(": ").append(text).push_back('\n');
    WriteToDescriptor(2, line);
}

std::string Shown(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        shown += code < 0x20 || code == 0x7f ? '?' : c;
    }
    return shown;
}

std::string Quoted(std::string_view text)
{
    // Appended piece by piece: GCC 12 at -O3 misreads the concatenation of a
    // literal and a string as an overlapping copy.
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('\'');
    quoted.append(Shown(text));
    quoted.push_back('\'');
    return quoted;
}

} // namespace console
