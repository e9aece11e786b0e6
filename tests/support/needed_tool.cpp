/*
 * Runs a host tool once as a probe, turns its outcome into a reason that is empty on success, and
 * supplies the CI check and the message with which a test then fails or skips.
 */
#include "needed_tool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>

#include "program_under_test.h"

namespace testing_support {

// The probe must hold at least the program's name, since front() and begin() + 1 are taken
// unchecked.
std::string ToolProbeFailure(const std::vector<std::string> &probe)
{
    StartOptions options;
    options.arguments.assign(probe.begin() + 1, probe.end());
    options.built_for_target = false;
    // Without this the constructor would add a test failure of its own for a tool that cannot
    // start.
    options.may_fail_to_start = true;
    ProgramUnderTest tool(probe.front(), "/", options);
    tool.CloseInput();
    const Exit exit = tool.Finish(std::chrono::steady_clock::now() + std::chrono::seconds(20));
    // Checked first, because a child that failed to start also leaves exit status 127.
    if (!tool.start_failure().empty())
        return tool.start_failure();
    if (exit.timed_out)
        return "it did not end within 20 seconds";
    // A death by signal lands here too, as Reap then sets status to -1.
    if (exit.status != 0)
        return (exit.signal != 0 ? "killed by signal " + std::to_string(exit.signal)
                                 : "exit status " + std::to_string(exit.status)) +
               (tool.err().empty() ? "" : ": " + tool.err().substr(0, tool.err().find('\n')));
    return "";
}

bool UnderContinuousIntegration()
{
    const char *ci = std::getenv("CI");
    if (ci == nullptr)
        return false;
    std::string value(ci);
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return !(value.empty() || value == "0" || value == "false" || value == "no" || value == "off");
}

std::string MissingTool(const std::vector<std::string> &probe, const std::string &package,
                        const std::string &failure)
{
    std::string command;
    for (const std::string &word : probe)
        command += (command.empty() ? "" : " ") + word;
    return "this test needs " + probe.front() + ", which does not run here ('" + command + "': " + failure +
           "); install it with: apt-get install " + package;
}

} // namespace testing_support
