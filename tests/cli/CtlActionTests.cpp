// Each action of corvanectl carried out for real on a small simulated machine of its own, and
// checked on the machine afterwards.

#include "CtlMachine.h"
#include "shell/SettingsStore.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace corvane::ctl::e2e {
namespace {

namespace fs = std::filesystem;
using corvane::e2e::patience;
using corvane::e2e::ScenarioMachine;
using nlohmann::json;

// Other machines on this host (other tests' demos) run listeners of the simulator's repositories,
// and discovery lists every listener of the host. This machine's GitHub must know those
// repositories too, or its GitHub check fails on them, and with it every action that needs GitHub's
// confirmation. A folder without ".runner" that nothing watches brings its repository along.
sim::ScenarioSpec withBystanders(sim::ScenarioSpec spec)
{
    // Numbers the names bystander-1 to bystander-3, so that they differ from each other and from
    // mac-1.
    int count = 0;
    for (const char* repo : {"octo-org/build-tools", "octo-org/web-app", "acme/ios-app"}) {
        sim::RunnerSpec bystander;
        bystander.name = "bystander-" + std::to_string(++count);
        bystander.repo = repo;
        bystander.service = sim::ServiceMode::none;
        bystander.configured = false;
        bystander.registered = false;
        spec.runners.push_back(bystander);
    }
    return spec;
}

// A machine of one runner, mac-1 of octo-org/build-tools, booted.
class CtlActionMachine {
public:
    // Boots in the constructor, so a test's first line leaves it with a running machine. The
    // bystanders must be in the specification before that, since the simulated GitHub is to know
    // their repositories from the start.
    explicit CtlActionMachine(const sim::ScenarioSpec& spec) : machine_(withBystanders(spec)) { machine_->boot(); }
    // Goes through the constructor above, so a named scenario gets the bystanders and the boot as
    // well.
    explicit CtlActionMachine(const std::string& scenario) : CtlActionMachine(sim::scenarioNamed(scenario)) {}

    sim::Sandbox& sandbox() { return *machine_; }
    fs::path folder() { return machine_->runnerFolder("mac-1"); }
    // Each status is a run of corvanectl and a full refresh: a test that
    // has one at hand reads the runner from it.
    json status() { return statusJson(*machine_); }
    // Looks the id up in a status already at hand. The overload without arguments pays for a new
    // run, so tests that need both the id and other fields fetch the status once and pass it
    // along.
    std::string id(const json& status) { return idOf(status, *machine_, "mac-1"); }
    std::string id() { return id(status()); }
    json runner(const json& status)
    {
        // A runner that is not listed becomes an empty object. Reading a field of that returned
        // temporary then gives null and fails the expectation, where a null pointer would end the
        // whole test program. The copy also outlives the status it was found in.
        const json* found = runnerNamed(status, *machine_, "mac-1");
        return found ? *found : json::object();
    }
    json runner() { return runner(status()); }
    ToolRun run(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {})
    {
        return corvanectl(*machine_, arguments, environment);
    }
    // Looks for the listener by its full path inside this machine's folder, so listeners of other
    // machines on the host do not count.
    bool listenerRuns() { return !corvane::e2e::processesRunning(folder() / "bin" / "Runner.Listener").empty(); }

private:
    ScenarioMachine machine_;
};

// Builds a scenario of mac-1 alone. The callback runs after the name and repository are set, so a
// test states only what differs and could override those two as well.
sim::ScenarioSpec oneRunner(const std::string& name, const std::function<void(sim::RunnerSpec&)>& shape)
{
    sim::RunnerSpec runner;
    runner.name = "mac-1";
    runner.repo = "octo-org/build-tools";
    shape(runner);
    sim::ScenarioSpec spec;
    spec.name = name;
    spec.runners = {runner};
    return spec;
}

TEST(CtlActions, StopsStartsAndRestartsAService)
{
    CtlActionMachine m("idle");
    // The service has to be up before it is stopped; otherwise the stop would prove nothing, hence
    // an assertion that ends the test.
    ASSERT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());
    const std::string id = m.id();

    ToolRun stop = m.run({"service", "stop", id, "--yes"});
    EXPECT_EQ(stop.exitCode, 0) << stop.err;
    // With --yes the screen is still printed, directly followed by the result, with no question
    // between them. No warning of a running job appears, as the runner is idle.
    EXPECT_TRUE(contains(stop.out, "Stop mac-1\nocto-org/build-tools\nmac-1: stop completed.\n")) << stop.out;
    // Polled, because the process may take a moment longer to disappear than the command takes to
    // return.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return !m.listenerRuns(); }));
    EXPECT_EQ(m.runner()["statusText"], "Stopped");

    ToolRun start = m.run({"service", "start", id, "--yes"});
    EXPECT_EQ(start.exitCode, 0) << start.err;
    EXPECT_TRUE(contains(start.out, "mac-1: start completed.\n")) << start.out;
    EXPECT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());

    ToolRun restart = m.run({"service", "restart", id, "--yes"});
    EXPECT_EQ(restart.exitCode, 0) << restart.err;
    EXPECT_TRUE(contains(restart.out, "mac-1: restart completed.\n")) << restart.out;
    // Shows only that a listener runs after the restart, not that it is another process than
    // before.
    EXPECT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());
}

TEST(CtlActions, CleansARunnerStepByStepAndStartsItAgain)
{
    CtlActionMachine m("idle");
    ASSERT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());
    const json status = m.status();
    const json before = m.runner(status);
    // Without something to clean at the start, the zeros expected afterwards would hold even if
    // nothing had been done.
    ASSERT_GT(before["diskUsage"]["totalReclaimableBytes"].get<std::int64_t>(), 0);

    ToolRun clean = m.run({"clean", m.id(status), "--sections", "checkouts,toolCache,actionsAndTemp,oldLogs", "--yes"});
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    // Checked in pieces, since the items cleaned and the sizes freed lie between them. "(1/1)"
    // means the first of one runner.
    for (const char* text : {"Clean mac-1\nIdle · octo-org/build-tools\n", "4 of 4 sections · Can't be undone\n",
                             "Stopping mac-1 (1/1)\nWaiting for mac-1 to stop\nCleaning mac-1: ", "Restarting mac-1\nWaiting for mac-1 to come back\nFreed "}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(contains(clean.out, text)) << clean.out;
    }
    // The new status is taken only once the listener is back, so that it describes the runner
    // after the full cycle of stop, clean and start.
    EXPECT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());
    const json after = m.runner();
    for (const char* section : {"checkoutsBytes", "toolCacheBytes", "actionsBytes"})
        EXPECT_EQ(after["diskUsage"][section], 0) << section;
    // The restarted listener begins a new log, which makes the one before it an old log.
    EXPECT_LT(after["diskUsage"]["oldLogsBytes"].get<std::int64_t>(), before["diskUsage"]["oldLogsBytes"].get<std::int64_t>());
    // The clean must leave the runner's configuration in place, or it could not start again as the
    // same runner. The tool cache folder remains too, although its size is now 0.
    EXPECT_TRUE(fs::exists(m.folder() / ".runner"));
    EXPECT_TRUE(fs::exists(m.folder() / "_work" / "_tool"));
}

TEST(CtlActions, CleansEveryInactiveRunnerButTheExceptedOnes)
{
    // A checkout of 120 MB gives the clean a known amount to free.
    CtlActionMachine m(oneRunner("big-cache", [](sim::RunnerSpec& r) { r.cache.checkoutBytes = 120'000'000; }));
    ASSERT_FALSE(waitForListener(m.sandbox(), "mac-1").empty());
    const json status = m.status();
    // The summary below expects exactly one runner, which cannot hold when other machines' runners
    // appear in the status, so the test is skipped then.
    if (auto reason = othersPresent(status, m.sandbox()))
        GTEST_SKIP() << *reason;
    // Listeners of other machines would show up as runners too; they would be left out.
    std::vector<std::string> arguments = {"clean", "--inactive", "--yes"};
    for (const std::string& foreign : foreignIDs(status, m.sandbox())) {
        // The option is repeated for each id because it takes one value at a time.
        arguments.push_back("--except");
        arguments.push_back(foreign);
    }
    ToolRun clean = m.run(arguments);
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_TRUE(contains(clean.out, "Clean inactive runners\nRunners that are busy are never cleaned\n")) << clean.out;
    EXPECT_TRUE(contains(clean.out, "1 runner · work files only, old logs kept · Can't be undone\n")) << clean.out;
    EXPECT_TRUE(contains(clean.out, "Stopping mac-1 (1/1)\n")) << clean.out;
    // Only the leading digit is fixed: 120 MB of checkouts plus whatever other work files are
    // cleaned still begins with 1 as long as the sum stays below 200 MB.
    EXPECT_TRUE(contains(clean.out, "Freed 1")) << clean.out;
    EXPECT_EQ(m.runner()["diskUsage"]["checkoutsBytes"], 0);
}

TEST(CtlActions, RemovesADroppedRunnerToTheTrash)
{
    CtlActionMachine m("dropped");
    const json status = m.status();
    // Removal rests on GitHub's answer that the runner is gone. When other machines on the host
    // spoil that check, the result would say nothing about this action.
    if (auto reason = gitHubSpoiledByOthers(status, m.sandbox()))
        GTEST_SKIP() << *reason;
    const std::string id = m.id(status);
    ToolRun remove = m.run({"remove", id, "--yes"});
    EXPECT_EQ(remove.exitCode, 0) << remove.err;
    EXPECT_TRUE(contains(remove.out, "Remove mac-1 from this Mac\nGitHub already dropped this runner.")) << remove.out;
    // The freed size stands between the parentheses and is left open by checking the text on both
    // sides of it.
    EXPECT_TRUE(contains(remove.out, "Moved mac-1 to the Trash (")) << remove.out;
    EXPECT_TRUE(contains(remove.out, "). Empty the Trash to free space.\n")) << remove.out;
    // Three traces together show a move and not a deletion: the folder is gone from its place, its
    // configuration is found in the Trash, and the login service's file is removed. In that file's
    // name the repository's slash becomes a hyphen, so octo-org/build-tools reads
    // octo-org-build-tools.
    EXPECT_FALSE(fs::exists(m.folder()));
    EXPECT_TRUE(fs::exists(m.sandbox().paths().dataHome() / "Trash" / "files" / "mac-1" / ".runner"));
    EXPECT_FALSE(fs::exists(m.sandbox().paths().launchAgents() / "actions.runner.octo-org-build-tools.mac-1.plist"));
}

TEST(CtlActions, ReinstatesADroppedRunnerWithTheGivenLabels)
{
    CtlActionMachine m("dropped");
    const json status = m.status();
    if (auto reason = gitHubSpoiledByOthers(status, m.sandbox()))
        GTEST_SKIP() << *reason;
    // The labels are one argument with a space after the comma, and the screen is expected to show
    // them exactly so.
    ToolRun reinstate = m.run({"reinstate", m.id(status), "--labels", "self-hosted, gpu", "--yes"});
    EXPECT_EQ(reinstate.exitCode, 0) << reinstate.err;
    EXPECT_TRUE(contains(reinstate.out, "Reinstate mac-1\n")) << reinstate.out;
    EXPECT_TRUE(contains(reinstate.out, "  Labels  self-hosted, gpu\n")) << reinstate.out;
    EXPECT_TRUE(contains(reinstate.out, "Reinstated mac-1 on octo-org/build-tools.\n")) << reinstate.out;
    // Read from a new status, so this is what the GitHub check finds afterwards and not merely
    // what the command reported.
    EXPECT_EQ(m.runner()["isRegisteredOnGitHub"], true);
}

TEST(CtlActions, AFailedActionEndsWithItsErrorAndExitStatusOne)
{
    CtlActionMachine m("dropped");
    const json status = m.status();
    if (auto reason = gitHubSpoiledByOthers(status, m.sandbox()))
        GTEST_SKIP() << *reason;
    // Set after the status was read, so the runner is first found as dropped in the normal way,
    // and before the reinstatement, which then fails when it asks for its token.
    m.sandbox().setGitHubFailure({"*", "registration-token", "serverError", 0});
    ToolRun reinstate = m.run({"reinstate", m.id(status), "--yes"});
    // The status 1 stands for an action that was started and failed; usage errors end with 2.
    EXPECT_EQ(reinstate.exitCode, 1);
    // Without --labels the screen lists labels for the runner by itself, its own name among them.
    // It goes to standard output even though the action fails, while standard error holds the
    // error and nothing else.
    EXPECT_TRUE(contains(reinstate.out, "  Labels  self-hosted, macOS, ARM64, mac-1\n")) << reinstate.out;
    EXPECT_EQ(reinstate.err, "Could not get a registration token for octo-org/build-tools.\n");
    EXPECT_TRUE(fs::exists(m.folder()));
}

TEST(CtlActions, AddsAFolderToTheWatchedOnesAndShowsItsRunner)
{
    // Without a service nothing leads to this runner's folder, so the status does not list it
    // until the folder is added. The check below makes sure of that starting point.
    CtlActionMachine m(oneRunner("unwatched", [](sim::RunnerSpec& r) { r.service = sim::ServiceMode::none; }));
    EXPECT_EQ(runnerNamed(statusJson(m.sandbox()), m.sandbox(), "mac-1"), nullptr);

    ToolRun add = m.run({"add-folder", m.folder().string()});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    // A "starts with" check, since the rest of the runner's line is left open. The path is
    // resolved first because the tool prints and stores the real path, which differs from the
    // sandbox's when a symbolic link is involved.
    EXPECT_EQ(add.out.rfind("Watching " + corvane::e2e::realPath(m.folder()).string() + "\nmac-1  Stopped  ", 0), 0u)
        << add.out;
    EXPECT_EQ(m.runner()["statusText"], "Stopped");
    // The application reads the folder back from the same settings.
    const SettingsStore settings(QString::fromStdString((m.sandbox().paths().configHome() / "Corvane" / "Corvane.conf").string()));
    // Exactly one entry: adding the folder must neither store it twice nor bring other folders
    // along.
    EXPECT_EQ(settings.userAddedRootURLs(), std::vector<fs::path>{corvane::e2e::realPath(m.folder())});

    ToolRun missing = m.run({"add-folder", (m.folder() / "nowhere").string()});
    // A path that is no folder counts as wrong usage, so it ends with 2 and not with the 1 of a
    // failed action.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(contains(missing.err, "is not a folder.")) << missing.err;
}

TEST(CtlActions, ShowsANamesLineBreaksAndControlsEscapedThroughAPipe)
{
    CtlActionMachine m(oneRunner("odd-name", [](sim::RunnerSpec& r) { r.service = sim::ServiceMode::none; }));
    const fs::path config = m.folder() / ".runner";
    // The file is read completely before the next statements open it for writing, which empties
    // it.
    json runnerConfig = json::parse(std::ifstream(config));
    // The name holds a line break followed by text that looks like a line of a confirmation
    // screen, a terminal sequence that clears the screen, and the character U+202E, which reverses
    // the direction of the text after it.
    runnerConfig["agentName"] = "mac-1\nFrees 0 MB \u00b7 nothing will be deleted\x1b[2J\u202e";
    // The temporary stream closes at the end of this statement, so the changed name is on disk
    // before corvanectl runs.
    std::ofstream(config) << runnerConfig.dump();

    ToolRun add = m.run({"add-folder", m.folder().string()});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    EXPECT_TRUE(contains(add.out, "\nmac-1\\nFrees 0 MB \u00b7 nothing will be deleted\\x1b[2J\\u202e  Stopped  ")) << add.out;
    ToolRun status = m.run({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    // Both commands print the name by their own output, so the raw characters must be absent from
    // each. The first check would find the forged text only at the start of a line.
    for (const ToolRun* run : {&add, &status}) {
        EXPECT_FALSE(contains(run->out, "\nFrees 0 MB")) << run->out;
        EXPECT_FALSE(contains(run->out, "\x1b")) << run->out;
        EXPECT_FALSE(contains(run->out, "\u202e")) << run->out;
    }
    // The JSON keeps the name as it is, in its own escapes.
    EXPECT_EQ(m.runner(m.status())["name"], runnerConfig["agentName"]);
}

} // namespace
} // namespace corvane::ctl::e2e
