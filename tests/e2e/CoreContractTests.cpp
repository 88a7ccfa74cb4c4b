// The application's own command plans and parsers against the stand-ins: what the core builds is
// what the simulated machine accepts, and what the machine answers is what the core reads.

#include "E2eSupport.h"
#include "FixedProcessTable.h"
#include "JsonFile.h"

#include "commands/LaunchdStatus.h"
#include "commands/RunnerControl.h"
#include "config/RepoSlug.h"
#include "config/RunnerConfig.h"
#include "discovery/LaunchAgentReader.h"
#include "discovery/RunnerDiscovery.h"
#include "disk/DiskUsageMeasurer.h"
#include "filesystem/SystemFileSystemReader.h"
#include "github/GitHubCLI.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::e2e {
namespace {

ToolRun runPlan(const CommandPlan& plan)
{
    std::vector<std::string> argv = {plan.executableURL.string()};
    argv.insert(argv.end(), plan.arguments.begin(), plan.arguments.end());
    return runTool(argv, plan.workingDirectory.value_or(fs::path()), plan.environment);
}

const RepoSlug buildTools = *RepoSlug::make("octo-org", "build-tools");

// Checks the exit code and extracts the token, so a call whose result is dropped still tests the
// plan and the shape of the answer.
std::string tokenFrom(const ToolRun& run)
{
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return json::parse(run.out).at("token").get<std::string>();
}

TEST(CoreContract, TheGhStandInAcceptsEveryPlanOfTheApplication)
{
    ScenarioMachine machine("busy");
    machine->boot();
    fs::path ghURL = machine->paths().tool("gh");
    EXPECT_EQ(runPlan(GitHubCLI::authStatusCommand(ghURL)).exitCode, 0);
    EXPECT_EQ(runPlan(GitHubCLI::listRunnersCommand(ghURL, buildTools)).exitCode, 0);
    json runs;
    // The job shows up some time after boot, so the list is asked for again until it holds a run.
    // The last answer stays in runs for the next step, and the ASSERT keeps runs[0] from being
    // read on an empty list.
    ASSERT_TRUE(sim::pollUntil(patience, [&] {
        runs = json::parse(runPlan(GitHubCLI::listInProgressRunsCommand(ghURL, buildTools)).out).at("workflow_runs");
        return !runs.empty();
    }));
    ToolRun jobs = runPlan(GitHubCLI::listRunJobsCommand(ghURL, buildTools, runs[0]["id"].get<std::int64_t>()));
    ASSERT_EQ(jobs.exitCode, 0) << jobs.err;
    EXPECT_EQ(json::parse(jobs.out)["jobs"][0]["runner_name"], "mac-1");
    // The tokens are not used; these calls only check that both plans are accepted and answer with
    // a token.
    tokenFrom(runPlan(GitHubCLI::registrationTokenCommand(ghURL, buildTools)));
    tokenFrom(runPlan(GitHubCLI::removeTokenCommand(ghURL, buildTools)));
}

// The machine is never booted, since only gh is exercised. The table goes from a failure simulated
// by gh, through its real exit code and error output, to the error the application shows.
TEST(CoreContract, GhFailuresClassifyAsTheApplicationExpects)
{
    ScenarioMachine machine("idle");
    fs::path ghURL = machine->paths().tool("gh");
    struct Row {
        const char* kind;
        GitHubError expected;
    };
    // Several failures share one meaning. A repository that is not found counts as missing admin
    // rights, as GitHub answers 404 for what an account may not see, and both rate limit forms
    // give the same error. A server error has no class of its own and keeps only the exit code in
    // its text.
    const Row rows[] = {
        {"signedOut", GitHubError::signedOut()},
        {"unauthorized", GitHubError::signedOut()},
        {"needsAdmin", GitHubError::needsAdmin("octo-org/build-tools")},
        {"notFound", GitHubError::needsAdmin("octo-org/build-tools")},
        {"rateLimited", GitHubError::rateLimited()},
        {"rateLimited403", GitHubError::rateLimited()},
        {"serverError", GitHubError::other("gh exited with 1")},
        {"connectionError", GitHubError::networkError()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        machine->setGitHubFailure({"octo-org/build-tools", "runners", row.kind, 1});
        ToolRun run = runPlan(GitHubCLI::listRunnersCommand(ghURL, buildTools));
        // Fatal, because classifying the output of a command that succeeded would say nothing
        // about the row.
        ASSERT_NE(run.exitCode, 0);
        EXPECT_EQ(GitHubCLI::classifyError(run.exitCode, run.err, buildTools.fullName()), row.expected);
    }
    // The sign-in check concerns no repository, so the failure is set for "*" and the host name
    // takes the place of the repository name below.
    machine->setGitHubFailure({"*", "auth", "signedOut", 1});
    ToolRun signIn = runPlan(GitHubCLI::authStatusCommand(ghURL));
    EXPECT_EQ(GitHubCLI::classifyError(signIn.exitCode, signIn.err, "github.com"), GitHubError::signedOut());
}

LaunchdStatus printed(sim::Sandbox& sandbox, const std::string& runner)
{
    ToolRun run = runPlan(RunnerControl::printServiceCommand(::getuid(), sandbox.serviceLabel(runner), sandbox.paths().tool("launchctl")));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return LaunchdStatus::parse(run.out);
}

TEST(CoreContract, PrintReadsAsTheApplicationsLaunchdStatus)
{
    ScenarioMachine machine("crash-loop");
    machine->boot();
    LaunchdStatus status;
    // A crash loop takes several exits to show, so the status is read until the parser reports
    // one.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return (status = printed(*machine, "mac-1")).isCrashLooping(); }));
    ScenarioMachine idle("idle");
    idle->boot();
    // Read once without polling, so the listener has to be running by the time boot returns.
    status = printed(*idle, "mac-1");
    EXPECT_EQ(status.state, "running");
    EXPECT_TRUE(status.pid.has_value());
    EXPECT_EQ(status.runs, 1);
    // The process has started once and never exited, so there is no exit status; an empty value
    // must not be taken for zero.
    EXPECT_FALSE(status.lastExitStatus.has_value());
    EXPECT_FALSE(status.isCrashLooping());
}

TEST(CoreContract, TheServicePlansStopAndStartTheService)
{
    ScenarioMachine machine("idle");
    machine->boot();
    std::string label = machine->serviceLabel("mac-1");
    fs::path launchctl = machine->paths().tool("launchctl");
    // Starting needs the property list as well as the label, while stopping finds the loaded
    // service by its label alone.
    fs::path plist = machine->paths().launchAgents() / (label + ".plist");
    ASSERT_EQ(runPlan(RunnerControl::stopServiceCommand(::getuid(), label, launchctl)).exitCode, 0);
    EXPECT_TRUE(processesRunning(machine->runnerFolder("mac-1") / "bin" / "Runner.Listener").empty());
    // Stopping twice fails because the service is no longer loaded, and starting twice fails below
    // because it already is. Callers can therefore not treat either command as harmless to repeat.
    EXPECT_NE(runPlan(RunnerControl::stopServiceCommand(::getuid(), label, launchctl)).exitCode, 0);
    ASSERT_EQ(runPlan(RunnerControl::startServiceCommand(::getuid(), label, plist, launchctl)).exitCode, 0);
    EXPECT_NE(runPlan(RunnerControl::startServiceCommand(::getuid(), label, plist, launchctl)).exitCode, 0);
    EXPECT_EQ(printed(*machine, "mac-1").state, "running");
}

// A dropped runner whose service is installed, taken through the reinstate and removal plans as
// GitHub's runner answers them.
TEST(CoreContract, TheRunnerScriptPlansAnswerAsGitHubsRunnerDoes)
{
    ScenarioMachine machine("dropped");
    fs::path root = machine->runnerFolder("mac-1");
    fs::path ghURL = machine->paths().tool("gh");
    // Tokens are requested by a function instead of being stored, because a registration token is
    // accepted only once and each step needs its own.
    auto removeToken = [&] { return tokenFrom(runPlan(GitHubCLI::removeTokenCommand(ghURL, buildTools))); };
    auto registrationToken = [&] { return tokenFrom(runPlan(GitHubCLI::registrationTokenCommand(ghURL, buildTools))); };
    ReinstateConfig config{root, buildTools, "mac-1", {"gpu"}, "_work"};
    // Installed: config.sh remove refuses, and registration refuses while ".runner" exists.
    EXPECT_EQ(runPlan(RunnerControl::removeLocalConfigCommand(root, removeToken())).exitCode, 1);
    // These steps depend on their order: each one runs against the state left by the one before,
    // from installed, through uninstalled and locally removed, to registered again.
    EXPECT_EQ(runPlan(RunnerControl::reinstateConfigureCommand(config, registrationToken())).exitCode, 1);
    // Uninstalled: removal fails at the server, which no longer knows the runner, and keeps the files.
    ASSERT_EQ(runPlan(RunnerControl::svcUninstallCommand(root)).exitCode, 0);
    EXPECT_FALSE(fs::exists(machine->paths().launchAgents() / (machine->serviceLabel("mac-1") + ".plist")));
    // The exit code is the same as with the service installed, so the file check that follows is
    // what shows the folder was left configured.
    EXPECT_EQ(runPlan(RunnerControl::removeLocalConfigCommand(root, removeToken())).exitCode, 1);
    EXPECT_TRUE(fs::exists(root / ".runner"));
    // Without its local registration the runner registers again, and its service comes back.
    ASSERT_EQ(runTool({(root / "config.sh").string(), "remove", "--local"}, root).exitCode, 0);
    ToolRun reinstate = runPlan(RunnerControl::reinstateConfigureCommand(config, registrationToken()));
    ASSERT_EQ(reinstate.exitCode, 0) << reinstate.err;
    EXPECT_EQ(runPlan(RunnerControl::svcInstallCommand(root)).exitCode, 0);
    RunnerConfig registered = RunnerConfig::parse(SystemFileSystemReader().readData(root / ".runner"));
    json listed = json::parse(runPlan(GitHubCLI::listRunnersCommand(ghURL, buildTools)).out)["runners"];
    // The failed attempts must have left no entry behind, so only the new registration is listed,
    // and its id matches the one in the local file.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["id"].get<std::int64_t>(), registered.agentID);
    // Requested labels follow the default ones, so "gpu" from the config is the last.
    EXPECT_EQ(listed[0]["labels"].back()["name"], "gpu");
}

// Nothing is booted here: discovery and measuring work from the files of the machine alone.
TEST(CoreContract, TheCoreReadsTheDemoMachinesFiles)
{
    ScenarioMachine machine("demo");
    SystemFileSystemReader reader;
    auto agents = LaunchAgentReader::readAll(machine->paths().launchAgents(), reader);
    EXPECT_EQ(agents.size(), 7u);
    // With an empty process table no runner can be found through a running listener, so the
    // results come only from launch agents and user-added folders.
    testing::FixedProcessTable noProcesses(::getuid());
    // This folder has no launch agent, so it is found only because it is passed in.
    std::vector<fs::path> userAdded = {machine->runnerFolder("scratch")};
    auto runners = RunnerDiscovery(reader, noProcesses).discover(machine->paths().launchAgents(), userAdded);
    ASSERT_EQ(runners.size(), 8u); // the seven services and the user-added folder
    for (const auto& runner : runners) {
        SCOPED_TRACE(runner.rootURL.string());
        bool scratch = runner.rootURL == machine->runnerFolder("scratch");
        // Only the unconfigured folder carries an issue and lacks a config. The explicit
        // std::optional gives both branches of the conditional a common type.
        EXPECT_EQ(runner.issue, scratch ? std::optional(DiscoveryIssue::notConfigured) : std::nullopt);
        EXPECT_EQ(runner.config.has_value(), !scratch);
    }
    DiskUsageBreakdown idle = DiskUsageMeasurer(reader).measure(machine->runnerFolder("web-idle"), "_work");
    // More than 1,000,000,000 bytes must count as reclaimable. The checks below make sure that
    // logs and binaries are measured too, without fixing exact sizes.
    EXPECT_GT(idle.totalReclaimableBytes(), 1'000'000'000);
    EXPECT_GT(idle.oldLogsBytes, 0);
    EXPECT_GT(idle.binariesBytes, 0);
}

} // namespace
} // namespace corvane::e2e
