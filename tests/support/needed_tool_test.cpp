// The rule for a test whose tool is missing: a failure naming the tool under
// continuous integration, a skip saying what to install elsewhere.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <stdlib.h>

#include "needed_tool.h"

namespace {

using testing_support::ToolProbeFailure;
using testing_support::UnderContinuousIntegration;

// CI as the test sets it, and put back as it was afterwards.
class WithCi {
public:
    explicit WithCi(const char *value)
    {
        const char *old = std::getenv("CI");
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value != nullptr)
            ::setenv("CI", value, 1);
        else
            ::unsetenv("CI");
    }
    ~WithCi()
    {
        if (had_)
            ::setenv("CI", old_.c_str(), 1);
        else
            ::unsetenv("CI");
    }
    WithCi(const WithCi &) = delete;
    WithCi &operator=(const WithCi &) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// What a test that needs a missing tool reports, caught before it reaches
// this test's own result; and whether the test went on past the probe.
struct Reported {
    ::testing::TestPartResultArray results;
    bool went_on = false;
};

void RunATestThatNeedsAMissingTool(Reported &reported)
{
    const ::testing::ScopedFakeTestPartResultReporter catcher(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported.results);
    [&] {
        NEED_TOOL("no-such-package", "no-such-tool-anywhere", "--version");
        reported.went_on = true;
    }();
}

TEST(NeededTool, TheProbeSaysWhyAToolDoesNotRun)
{
    EXPECT_EQ(ToolProbeFailure({"true"}), "");
    EXPECT_NE(ToolProbeFailure({"no-such-tool-anywhere"}).find("No such file or directory"), std::string::npos);
    EXPECT_EQ(ToolProbeFailure({"sh", "-c", "echo broken >&2; exit 3"}), "exit status 3: broken");
}

TEST(NeededTool, CiIsSetUnlessEmptyOrFalse)
{
    const struct {
        const char *value;
        bool set;
    } cases[] = {
        {nullptr, false}, {"", false},    {"0", false},   {"false", false}, {"FALSE", false},
        {"no", false},    {"off", false}, {"true", true}, {"1", true},      {"yes", true},
    };
    for (const auto &c : cases) {
        const WithCi ci(c.value);
        EXPECT_EQ(UnderContinuousIntegration(), c.set) << (c.value ? c.value : "(unset)");
    }
}

// Under CI the test fails, naming the tool and its package; elsewhere it is
// skipped with the same words. Either way nothing after the probe runs.
TEST(NeededTool, AMissingToolFailsUnderCiAndSkipsElsewhere)
{
    const std::string said = "this test needs no-such-tool-anywhere, which does not run here "
                             "('no-such-tool-anywhere --version': ";
    const std::string install = "); install it with: apt-get install no-such-package";
    const struct {
        const char *ci;
        ::testing::TestPartResult::Type type;
        const char *after;
    } cases[] = {
        {"true", ::testing::TestPartResult::kFatalFailure, " (CI is set: a missing tool fails the test)"},
        {nullptr, ::testing::TestPartResult::kSkip, ""},
        {"false", ::testing::TestPartResult::kSkip, ""},
    };
    for (const auto &c : cases) {
        const WithCi ci(c.ci);
        Reported reported;
        RunATestThatNeedsAMissingTool(reported);
        const std::string name = c.ci ? c.ci : "(unset)";
        EXPECT_FALSE(reported.went_on) << name;
        ASSERT_EQ(reported.results.size(), 1) << name;
        const ::testing::TestPartResult &result = reported.results.GetTestPartResult(0);
        EXPECT_EQ(result.type(), c.type) << name;
        const std::string message = result.message();
        EXPECT_NE(message.find(said), std::string::npos) << name << ": " << message;
        const std::string end = install + c.after;
        EXPECT_TRUE(message.size() >= end.size() && message.compare(message.size() - end.size(), end.size(), end) == 0)
            << name << ": " << message;
    }
}

} // namespace
