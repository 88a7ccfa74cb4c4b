/*
 * Checks the one-line text of a CommandPlan, both from describe and from streaming the plan, which
 * must agree. Environment values are replaced in that text, so a token passed to a command does
 * not end up in it.
 */
#include "commands/CommandPlan.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <sstream>

namespace corvane {
namespace {

struct DescribeCase {
    CommandPlan plan;
    std::string expected;
};

// Lets a failing case show its expected line instead of the raw contents of the struct.
void PrintTo(const DescribeCase& describeCase, std::ostream* out)
{
    *out << describeCase.expected;
}

class CommandPlanDescription : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(CommandPlanDescription, PrintsEverythingButEnvironmentValues)
{
    EXPECT_EQ(describe(GetParam().plan), GetParam().expected);
    std::ostringstream stream;
    stream << GetParam().plan;
    EXPECT_EQ(stream.str(), GetParam().expected);
}

// Single quotes appear around an argument with blanks and around an empty one, which would
// otherwise vanish. In "it's" the quote is closed, an escaped quote added and the quote opened
// again. A time-out of 15 prints without decimals, 0.5 with one.
INSTANTIATE_TEST_SUITE_P(
    All, CommandPlanDescription,
    ::testing::Values(
        DescribeCase{{"/bin/launchctl", {"print", "gui/501/actions.runner.x"}, {}, std::nullopt, 15},
                     "/bin/launchctl print gui/501/actions.runner.x (time-out 15 s)"},
        DescribeCase{{"/r/config.sh", {"remove"}, {{"ACTIONS_RUNNER_INPUT_TOKEN", "SECRET123"}}, "/r", 30},
                     "ACTIONS_RUNNER_INPUT_TOKEN=<redacted> /r/config.sh remove (in /r) (time-out 30 s)"},
        DescribeCase{{"/usr/bin/gh", {"api", "-H", "X-GitHub-Api-Version: 2022-11-28", "", "it's"}, {{"A", "1"}, {"B", "2"}},
                      std::nullopt, 20},
                     "A=<redacted> B=<redacted> /usr/bin/gh api -H 'X-GitHub-Api-Version: 2022-11-28' '' 'it'\\''s' "
                     "(time-out 20 s)"},
        DescribeCase{{"/Users/dev/my runners/svc.sh", {"install"}, {}, "/Users/dev/my runners", 0.5},
                     "'/Users/dev/my runners/svc.sh' install (in '/Users/dev/my runners') (time-out 0.5 s)"}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

} // namespace
} // namespace corvane
