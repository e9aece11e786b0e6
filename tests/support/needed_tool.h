// A test that needs a tool of the host's (strace, say) runs it first as a
// probe. When the tool does not run: under continuous integration (CI set,
// as .ci/run sets it) the test fails, naming the tool, so that a machine set
// up without it cannot pass with the test left out; elsewhere the test is
// skipped, saying what to install. tests/support/needed_tool.sh is the same
// rule for the scripts.
#ifndef TESTS_SUPPORT_NEEDED_TOOL_H
#define TESTS_SUPPORT_NEEDED_TOOL_H

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_under_test.h"

namespace testing_support {

// Empty when probe (a program looked up on PATH, and its arguments) starts
// and exits with status 0; else what went wrong.
std::string ToolProbeFailure(const std::vector<std::string> &probe);
// True when the environment variable CI is set to anything but nothing, 0,
// false, no or off.
bool UnderContinuousIntegration();
// The line that says a tool is missing and what to install.
std::string MissingTool(const std::vector<std::string> &probe, const std::string &package,
                        const std::string &failure);

} // namespace testing_support

// NEED_TOOL("strace", "strace", "-o", "/dev/null", "true"): the package that
// gives the tool, then the probe. In the body of a test (it returns from it).
#define NEED_TOOL(package, ...)                                                                     \
    do {                                                                                            \
        const std::vector<std::string> need_tool_probe{__VA_ARGS__};                                \
        const std::string need_tool_failure = ::testing_support::ToolProbeFailure(need_tool_probe); \
        if (!need_tool_failure.empty()) {                                                           \
            const std::string need_tool_line =                                                      \
                ::testing_support::MissingTool(need_tool_probe, package, need_tool_failure);        \
            if (::testing_support::UnderContinuousIntegration())                                    \
                FAIL() << need_tool_line << " (CI is set: a missing tool fails the test)";          \
            GTEST_SKIP() << need_tool_line;                                                         \
        }                                                                                           \
    } while (0)

// strace, which the tests of the calls a program makes run it under. Under
// an emulator strace would trace the emulator, not the program: there those
// tests are skipped on every machine.
#define NEED_STRACE()                                                                   \
    do {                                                                                \
        if (::testing_support::UnderEmulator())                                         \
            GTEST_SKIP() << "strace would trace the emulator, not the program";         \
        NEED_TOOL("strace", "strace", "-o", "/dev/null", "true");                       \
    } while (0)

#endif
