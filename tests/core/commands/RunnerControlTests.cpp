/*
 * Pins the exact command plans RunnerControl builds for launchctl, svc.sh and config.sh, and the
 * settings it refuses when a runner is registered again. One table pairs each built plan with a
 * literal expected plan, and googletest expands it before any test body runs. A second table feeds
 * bad names, labels and work folders to the configure builder and expects a RunnerCoreError for
 * the offending string. The last test checks where the token may appear in the two plans that
 * carry it. The constants at the top are shared by these cases, and no command is executed.
 */
#include "commands/RunnerControl.h"
#include "TableCases.h"

#include "filesystem/RunnerCoreError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace corvane {
namespace {

using Arguments = std::vector<std::string>;

const std::filesystem::path root = "/Users/dev/actions-runner";
const std::string label = "actions.runner.octo-org-build-tools.mac-mini";
constexpr const char* token = "AABBCCDDEEFFTOKEN";

// Both parts pass the checks in RepoSlug::make, so the optional can be dereferenced without a
// test. A name that make refuses would turn this into undefined behaviour.
RepoSlug slug()
{
    return *RepoSlug::make("octo-org", "build-tools");
}

// The fields are filled by position, so the order has to follow the declaration of
// ReinstateConfig. Root and repository stay fixed and valid, which leaves the name, the labels or
// the work folder as the cause of a refusal.
ReinstateConfig config(std::string name, std::vector<std::string> labels, std::string workFolder = "_work")
{
    return ReinstateConfig{root, slug(), std::move(name), std::move(labels), std::move(workFolder)};
}

struct PlanCase {
    const char* description;
    CommandPlan plan;
    CommandPlan expected;
};

// googletest finds this overload through the namespace of PlanCase and uses it to name the
// parameter in its output, instead of dumping the bytes of the struct.
void PrintTo(const PlanCase& planCase, std::ostream* out)
{
    *out << planCase.description;
}

class RunnerControlPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RunnerControlPlans, AreExactlyTheseCommandLines)
{
    EXPECT_EQ(GetParam().plan, GetParam().expected);
}

const std::filesystem::path launchctl = "/bin/launchctl";
// Objects at namespace scope are initialised in the order they are defined within a file, so label
// has to stay above this line.
const std::filesystem::path plist = "/Users/dev/Library/LaunchAgents/" + label + ".plist";

// Starting names the domain and the plist ("gui/501" plus the path), while stop and print address
// the loaded service as domain and label in one word. The largest uid is 4294967295, which must
// print unsigned; as a signed 32-bit number it would read "gui/-1". The labels "gpu" and "arm64"
// become the single argument "gpu,arm64", and an empty list leaves out --labels altogether.
INSTANTIATE_TEST_SUITE_P(
    All, RunnerControlPlans,
    ::testing::Values(
        PlanCase{"start loads the plist; the label does not occur",
                 RunnerControl::startServiceCommand(501, label, plist, launchctl),
                 {launchctl, {"bootstrap", "gui/501", plist.string()}, {}, std::nullopt, 30}},
        PlanCase{"stop", RunnerControl::stopServiceCommand(501, label, launchctl),
                 {launchctl, {"bootout", "gui/501/" + label}, {}, std::nullopt, 30}},
        PlanCase{"print", RunnerControl::printServiceCommand(501, label, launchctl),
                 {launchctl, {"print", "gui/501/" + label}, {}, std::nullopt, 15}},
        PlanCase{"uid zero", RunnerControl::printServiceCommand(0, "x", launchctl),
                 {launchctl, {"print", "gui/0/x"}, {}, std::nullopt, 15}},
        PlanCase{"largest uid", RunnerControl::stopServiceCommand(4294967295u, "x", launchctl),
                 {launchctl, {"bootout", "gui/4294967295/x"}, {}, std::nullopt, 30}},
        PlanCase{"a redirected launchctl", RunnerControl::printServiceCommand(501, label, "/sim/bin/launchctl"),
                 {"/sim/bin/launchctl", {"print", "gui/501/" + label}, {}, std::nullopt, 15}},
        PlanCase{"svc install", RunnerControl::svcInstallCommand(root),
                 {root / "svc.sh", {"install"}, {}, root, 30}},
        PlanCase{"svc uninstall", RunnerControl::svcUninstallCommand(root),
                 {root / "svc.sh", {"uninstall"}, {}, root, 30}},
        PlanCase{"remove local configuration", RunnerControl::removeLocalConfigCommand(root, token),
                 {root / "config.sh", {"remove"}, {{"ACTIONS_RUNNER_INPUT_TOKEN", token}}, root, 30}},
        PlanCase{"re-register without labels", RunnerControl::reinstateConfigureCommand(config("mac-mini", {}), token),
                 {root / "config.sh",
                  {"--unattended", "--url", "https://github.com/octo-org/build-tools", "--name", "mac-mini", "--work",
                   "_work", "--replace"},
                  {{"ACTIONS_RUNNER_INPUT_TOKEN", token}},
                  root,
                  60}},
        PlanCase{"re-register with labels",
                 RunnerControl::reinstateConfigureCommand(config("mac-mini", {"gpu", "arm64"}, "work/sub"), token),
                 {root / "config.sh",
                  {"--unattended", "--url", "https://github.com/octo-org/build-tools", "--name", "mac-mini", "--work",
                   "work/sub", "--replace", "--labels", "gpu,arm64"},
                  {{"ACTIONS_RUNNER_INPUT_TOKEN", token}},
                  root,
                  60}},
        PlanCase{"re-register on a GitHub Enterprise host",
                 RunnerControl::reinstateConfigureCommand(
                     ReinstateConfig{root, *RepoSlug::make("corp", "app", "ghe.example.com"), "mac-mini", {}, "_work"}, token),
                 {root / "config.sh",
                  {"--unattended", "--url", "https://ghe.example.com/corp/app", "--name", "mac-mini", "--work", "_work",
                   "--replace"},
                  {{"ACTIONS_RUNNER_INPUT_TOKEN", token}},
                  root,
                  60}}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

struct InvalidCase {
    ReinstateConfig config;
    std::string offending;
};

// The quotes keep an empty offending string visible in the output, as ''.
void PrintTo(const InvalidCase& invalidCase, std::ostream* out)
{
    *out << "'" << invalidCase.offending << "'";
}

class ReinstateValidation : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(ReinstateValidation, RefusesWithTheOffendingString)
{
    try {
        // The result is dropped because the call has to throw. An exception of another type passes
        // the catch below and is reported by googletest as a failure.
        RunnerControl::reinstateConfigureCommand(GetParam().config, token);
        // Reached only when nothing was thrown; without this line a plan built from bad input
        // would count as a pass.
        ADD_FAILURE() << "built a plan for " << GetParam().offending;
    } catch (const RunnerCoreError& error) {
        EXPECT_EQ(error, RunnerCoreError::invalidName(GetParam().offending));
        // The token was an argument of the failing call, so the message is checked for it too.
        EXPECT_EQ(std::string(error.what()).find(token), std::string::npos);
    }
}

// Checking stops at the first bad value in order: the labels "gpu", "" and "x y" report the empty
// one, not "x y". A comma is refused inside a label because the labels are joined with commas, so
// "a,b" would read as two. "Externals/x" shows that a reserved first folder is also caught in
// another letter case and with a subfolder behind it.
INSTANTIATE_TEST_SUITE_P(
    All, ReinstateValidation,
    ::testing::Values(
        // The name is checked before the labels are looked at.
        InvalidCase{config("mac mini", {""}), "mac mini"},
        InvalidCase{config("", {}), ""},
        InvalidCase{config("..", {}), ".."},
        InvalidCase{config("mac;rm", {}), "mac;rm"},
        InvalidCase{config("mac-mini", {"gpu", "."}), "."},
        InvalidCase{config("mac-mini", {"gpu", "", "x y"}), ""},
        InvalidCase{config("mac-mini", {"a,b"}), "a,b"},
        InvalidCase{config("mac-mini", {"gpu", "--url=x y"}), "--url=x y"},
        InvalidCase{config("mac-mini", {"\xC3\xA9t\xC3\xA9"}), "\xC3\xA9t\xC3\xA9"},
        InvalidCase{config("mac-mini", {"gpu"}, "../elsewhere"), "../elsewhere"},
        InvalidCase{config("mac-mini", {"gpu"}, "a..b"), "a..b"},
        // The work folder's first folder is never one of the runner's own entries.
        InvalidCase{config("mac-mini", {"gpu"}, "bin"), "bin"},
        InvalidCase{config("mac-mini", {"gpu"}, "_diag"), "_diag"},
        InvalidCase{config("mac-mini", {"gpu"}, "Externals/x"), "Externals/x"},
        InvalidCase{config("mac-mini", {"gpu"}, "work/./sub"), "work/./sub"},
        InvalidCase{config("mac-mini", {"gpu"}, "work/"), "work/"},
        InvalidCase{config("mac-mini", {"gpu"}, "/tmp/work"), "/tmp/work"},
        InvalidCase{config("mac-mini", {"gpu"}, ""), ""}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(RunnerControl, TokenTravelsOnlyInTheEnvironment)
{
    const std::vector<CommandPlan> plans = {
        RunnerControl::removeLocalConfigCommand(root, token),
        RunnerControl::reinstateConfigureCommand(config("mac-mini", {"gpu", "arm64"}), token),
    };
    for (const auto& plan : plans) {
        // The whole map is compared, so an additional variable fails as well as a missing one.
        EXPECT_EQ(plan.environment, (std::map<std::string, std::string>{{"ACTIONS_RUNNER_INPUT_TOKEN", token}}));
        // The search is for a substring, so a token embedded in a longer argument is found too.
        // Arguments, unlike the environment, commonly show up in process listings.
        for (const auto& argument : plan.arguments)
            EXPECT_EQ(argument.find(token), std::string::npos) << argument;
        EXPECT_EQ(describe(plan).find(token), std::string::npos) << describe(plan);
    }
}

} // namespace
} // namespace corvane
