/*
 * Runs whole corvanectl commands against a fake machine and checks the exit status, the console
 * texts and the commands launched. A test with several runs uses a separate harness for each, so
 * that earlier console text and machine changes do not mix in. Hooks set through onCommand before
 * a run change the fake processes or files as commands arrive, playing the part of launchd or
 * svc.sh.
 */
#include "ExpositionReader.h"
#include "SessionHarness.h"
#include "TimeText.h"

#include "TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>

namespace corvane::ctl {
namespace {

using corvane::testing::CoordinatorHarness;
using corvane::testing::ScriptedCommandRunner;
using test::SessionHarness;
using Arguments = std::vector<std::string>;

// An empty part is found at position 0, so a row that expects "" puts no condition on the text.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class SessionTest : public ::testing::Test {
protected:
    SessionHarness s;
};

TEST_F(SessionTest, StatusJsonIsTheCoordinatorsStateAfterOneFullRefresh)
{
    ASSERT_EQ(s.run({"status", "--json"}), ExitStatus::success);
    const auto json = nlohmann::json::parse(s.console.output);
    const auto& runners = s.h.viewModel().runners();
    ASSERT_EQ(json["runners"].size(), runners.size());
    // The JSON must keep the view model's order, as later checks pick runners by index.
    for (std::size_t i = 0; i < runners.size(); ++i)
        EXPECT_EQ(json["runners"][i]["id"], runners[i].id);
    EXPECT_EQ(json["gitHub"]["status"], "ok");
    EXPECT_EQ(json["menuBar"]["busyCount"], 1);
    EXPECT_EQ(json["unregisteredRunners"], nlohmann::json::array({s.idOf("dropped-1")}));
    EXPECT_EQ(json["cleanableInactiveRunners"][0], s.idOf("idle-1"));
    EXPECT_EQ(json["runners"][0]["statusText"], "Not registered on GitHub");
    EXPECT_TRUE(s.console.errors.empty());
    // The refresh took no time on the manual clock, so it waited out the sampling interval once.
    EXPECT_EQ(*s.h.pauses, 1);
    // The pause moved the clock, so the time in the JSON must have been taken after it, not when
    // the run began.
    EXPECT_EQ(json["now"], rfc3339(s.h.clock));
}

TEST_F(SessionTest, StatusJsonIsPlainAsciiThatReadsBackTheSameTexts)
{
    // Raw DEL, C1 or bidirectional controls in a name would reach the terminal the JSON is shown on.
    ASSERT_EQ(s.run({"status", "--json"}), ExitStatus::success);
    const std::string& output = s.console.output;
    // The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
    // comparison. The limit also shuts out DEL, which is 0x7f.
    EXPECT_TRUE(std::all_of(output.begin(), output.end(), [](char c) { return static_cast<unsigned char>(c) < 0x7f; }));
    const auto json = nlohmann::json::parse(output);
    bool readBack = false;
    // The middle dot has to leave as a JSON escape to pass the check above, and parsing turns it
    // back into the same UTF-8 text.
    for (const auto& runner : json["runners"])
        readBack = readBack || contains(runner["statusText"].get<std::string>(), "Busy \u00b7 ");
    EXPECT_TRUE(readBack) << output;
}

TEST_F(SessionTest, StatusTextShowsThePopoverAndTheList)
{
    ASSERT_EQ(s.run({"status"}), ExitStatus::success);
    // The two texts starting with All 4 runners are different places: one goes on with the GitHub
    // state, the other ends its line. 150 MB is the harness's file of 150,000,000 bytes, counted
    // in decimal megabytes.
    for (const char* text : {"1 job running", "1 runner not registered on GitHub",
                             "GitHub dropped it. Jobs for it wait in the queue until it is back.",
                             "Cache you can reclaim  1 inactive runner", "Review and clean 150 MB",
                             "All 4 runners ›  GitHub: Connected", "All 4 runners\n", "Busy · 5 min", "Stopped"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(contains(s.console.output, text)) << s.console.output;
    }
}

// How long the refresh's own work takes decides whether the run waits before its second reading.
struct SamplingRow {
    const char* name;
    double refreshSeconds; // on the clock, between the two readings of the processes
    bool busy;
    // How often the session slept; 0 means the two readings were already far enough apart or not
    // needed.
    int pauses;
    // Empty when the JSON must hold null for cpuSampling; cpuPercent is then not looked at.
    std::optional<double> sampledSeconds;
    std::optional<double> cpuPercent; // the busy runner's: 0.1 CPU seconds over the sampled span
};

// In the first row 0.125 s of work plus one pause make 0.25 s, and 0.1 CPU seconds over that is 40
// percent. In the second the work alone takes 2 s, which gives 5 percent with no pause.
const SamplingRow samplingRows[] = {
    {"a quick refresh waits for the rest of the interval", 0.125, true, 1, 0.25, 40},
    {"a refresh longer than the interval does not wait", 2, true, 0, 2, 5},
    {"without a busy runner nothing waits", 0.125, false, 0, std::nullopt, std::nullopt},
};

TEST_F(SessionTest, CpuFiguresAreRatesBetweenTheRefreshsTwoReadings)
{
    for (const SamplingRow& row : samplingRows) {
        SCOPED_TRACE(row.name);
        SessionHarness session;
        auto processesWith = [&](double workerSeconds) {
            std::vector<ProcessInfoSnapshot> processes = {CoordinatorHarness::listener("busy-1", 201, 200)};
            if (row.busy)
                processes.push_back(session.h.worker("busy-1", 202, 201, workerSeconds));
            return processes;
        };
        // The first reading finds the worker at 10 CPU seconds; the hook below raises it to 10.1
        // for the second.
        session.h.processes->setProcesses(processesWith(10));
        bool refreshing = false;
        // The first launchctl query stands for the refresh's work: time passes and the job runs on.
        session.h.onCommand = [&](const CommandSpec&) {
            // exchange returns false on the first call only and leaves the flag true, so later
            // commands do not advance the clock again.
            if (std::exchange(refreshing, true))
                return;
            session.h.advance(row.refreshSeconds);
            session.h.processes->setProcesses(processesWith(10.1));
        };
        ASSERT_EQ(session.run({"status", "--json"}), ExitStatus::success);
        const auto json = nlohmann::json::parse(session.console.output);
        EXPECT_EQ(*session.h.pauses, row.pauses);
        if (!row.sampledSeconds) {
            EXPECT_TRUE(json["cpuSampling"].is_null());
            continue;
        }
        EXPECT_DOUBLE_EQ(json["cpuSampling"]["seconds"].get<double>(), *row.sampledSeconds);
        EXPECT_EQ(json["cpuSampling"]["to"], rfc3339(session.h.clock));
        const auto& runner = json["runners"][1]; // the busy one, after the dropped
        ASSERT_EQ(runner["name"], "busy-1");
        // 10.1 - 10 is not exactly 0.1 in binary, so the rate is compared with a small tolerance.
        EXPECT_NEAR(runner["cpuPercent"].get<double>(), *row.cpuPercent, 1e-9);
    }
}

struct ServiceRow {
    const char* name;
    QStringList arguments;
    bool terminal;
    // Answers to the prompt, one per line read; an empty list stands for input that ends without
    // an answer.
    std::vector<std::string> typed;
    int exitStatus;
    std::vector<Arguments> commands;
    const char* output; // a part of standard output
    const char* errors; // all of standard error
};

// These constants have to stay above serviceRows, which copies them during start-up: objects in
// one translation unit are initialized from top to bottom.
const Arguments stopIdle = CoordinatorHarness::stopArguments(SessionHarness::idle);
const Arguments stopBusy = CoordinatorHarness::stopArguments(SessionHarness::busy);
const Arguments startBusy = CoordinatorHarness::startArguments(SessionHarness::busy);
const Arguments startOff = CoordinatorHarness::startArguments(SessionHarness::off);

// A restart is a stop followed by a start. The answer " Yes " is accepted with its blanks and
// capital, and input that ends at the prompt counts as a no, with a line break put after the
// prompt.
const ServiceRow serviceRows[] = {
    {"stop an idle runner", {"service", "stop", "idle-1", "--yes"}, false, {}, 0, {stopIdle},
     "Stop idle-1\nocto/app\nidle-1: stop completed.\n", ""},
    {"start a stopped runner", {"service", "start", "off-1", "-y"}, false, {}, 0, {startOff},
     "off-1: start completed.\n", ""},
    {"restart a busy runner with --force", {"service", "restart", "busy-1", "--force", "--yes"}, false, {}, 0,
     {stopBusy, startBusy},
     "This runner is currently running a job. Restarting it now will fail the running job.\n"
     "[x] I understand the running job will fail\nbusy-1: restart completed.\n",
     ""},
    {"stop a busy runner without --force", {"service", "stop", "busy-1", "--yes"}, false, {}, 2, {}, "",
     "busy-1 is running a job. Stopping it now will fail the running job.\n"
     "Pass --force to confirm: I understand the running job will fail.\n"},
    {"start a running runner", {"service", "start", "idle-1", "--yes"}, false, {}, 2, {}, "",
     "Start is not offered for idle-1 (Idle): only a stopped runner under its own service can be started.\n"},
    {"stop a stopped runner", {"service", "stop", "off-1", "--yes"}, false, {}, 2, {}, "",
     "Stop is not offered for off-1 (Stopped): only a busy or idle runner under its own service can be stopped or "
     "restarted.\n"},
    {"no terminal and no --yes", {"service", "stop", "idle-1"}, false, {}, 2, {}, "Stop idle-1\n",
     "Not confirmed: standard input is not a terminal. Pass --yes to proceed without asking.\n"},
    {"answered yes", {"service", "stop", "idle-1"}, true, {" Yes "}, 0, {stopIdle}, "Proceed? [y/N] idle-1: stop", ""},
    {"answered no", {"service", "stop", "idle-1"}, true, {"n"}, 2, {}, "Proceed? [y/N] ", "Cancelled.\n"},
    {"nothing answered", {"service", "stop", "idle-1"}, true, {}, 2, {}, "Proceed? [y/N] \n", "Cancelled.\n"},
    {"unknown runner", {"service", "stop", "nobody", "--yes"}, false, {}, 2, {}, "",
     "No runner has the id or name 'nobody'. corvanectl status lists every runner with its id.\n"},
};

TEST_F(SessionTest, ServiceActionsFollowTheListsOffersAndTheConfirmation)
{
    for (const ServiceRow& row : serviceRows) {
        SCOPED_TRACE(row.name);
        SessionHarness session;
        session.console.terminal = row.terminal;
        session.console.typed.assign(row.typed.begin(), row.typed.end());
        EXPECT_EQ(session.run(row.arguments), row.exitStatus);
        EXPECT_EQ(session.actionCommands(), row.commands);
        EXPECT_TRUE(contains(session.console.output, row.output)) << session.console.output;
        // Compared whole, so a successful row also proves that nothing went to standard error.
        EXPECT_EQ(session.console.errors, row.errors);
    }
}

TEST_F(SessionTest, ARunThatCannotLaunchEndsWithTheErrorBannerAndExitStatusOne)
{
    // The fake runner must know this answer before the run. The stop was allowed and tried, so the
    // failure gives exit status 1 and not the 2 of a refusal.
    s.h.commands->respond(stopIdle, CommandRunnerError::launchFailed());
    EXPECT_EQ(s.run({"service", "stop", "idle-1", "--yes"}), ExitStatus::actionFailed);
    EXPECT_EQ(s.console.errors, "Failed to stop idle-1.\n");
}

TEST_F(SessionTest, ARunnerIsNamedByItsId)
{
    // The refresh comes first so that a snapshot is there to read the id from. Its commands are
    // not in actionCommands(), which counts from the start of run().
    s.h.fullRefresh();
    const std::string id = s.idOf("idle-1");
    s.h.advance(15);
    EXPECT_EQ(s.run({"service", "stop", QString::fromStdString(id), "--yes"}), ExitStatus::success);
    EXPECT_EQ(s.actionCommands(), std::vector<Arguments>{stopIdle});
}

TEST_F(SessionTest, CleaningARunnerEchoesEachProgressTextAndEndsWithTheSummary)
{
    const auto running = s.h.processes->listProcesses();
    s.h.onCommand = [this, running](const CommandSpec& command) {
        // Dropping idle-1's listener lets the wait for the stop end; without it the runner would
        // still look alive.
        if (command.arguments == stopIdle)
            s.h.processes->setProcesses({CoordinatorHarness::listener(SessionHarness::busy.name, 201, 200)});
        if (command.arguments == CoordinatorHarness::startArguments(SessionHarness::idle))
            s.h.processes->setProcesses(running);
    };
    ASSERT_EQ(s.run({"clean", "idle-1", "--yes"}), ExitStatus::success) << s.console.errors;
    EXPECT_TRUE(contains(s.console.output, "Clean idle-1\nIdle · octo/app\nFrees 150 MB\n3 of 4 sections")) << s.console.output;
    // One unbroken piece of text, so a missing, repeated or reordered progress line fails the
    // check.
    EXPECT_TRUE(contains(s.console.output, "Stopping idle-1 (1/1)\nWaiting for idle-1 to stop\nCleaning idle-1: app (1/1)\n"
                                           "Restarting idle-1\nWaiting for idle-1 to come back\nFreed 150 MB.\n"))
        << s.console.output;
    EXPECT_EQ(s.actionCommands(),
              (std::vector<Arguments>{stopIdle, CoordinatorHarness::startArguments(SessionHarness::idle)}));
}

// The start succeeds but no listener comes back: the clean is a failure, and says so.
TEST_F(SessionTest, ACleanWhoseRunnerDoesNotComeBackExitsWithStatusOne)
{
    // Nothing is put back on the start command, so the wait for the listener runs out; the sleeps
    // only move the manual clock.
    s.h.onCommand = [this](const CommandSpec& command) {
        if (command.arguments == stopIdle)
            s.h.processes->setProcesses({});
    };
    EXPECT_EQ(s.run({"clean", "idle-1", "--yes"}), ExitStatus::actionFailed);
    EXPECT_EQ(s.console.errors, "Cleaned 150 MB, but failed to restart: idle-1.\n");
}

TEST_F(SessionTest, CleanIsRefusedForRunnersTheListOffersNoCleanFor)
{
    struct Row {
        QStringList arguments;
        const char* errors;
    };
    // In the first row idle-1 alone could be cleaned, yet the whole command is refused and idle-1
    // is not stopped either.
    const Row rows[] = {
        {{"clean", "idle-1", "busy-1", "--yes"},
         "Clean is not offered for busy-1 (Busy · 5 min): only an idle runner under its own service can be cleaned.\n"},
        {{"clean", "off-1", "--yes"},
         "Clean is not offered for off-1 (Stopped): only an idle runner under its own service can be cleaned.\n"},
    };
    for (const Row& row : rows) {
        SessionHarness session;
        EXPECT_EQ(session.run(row.arguments), ExitStatus::refused);
        EXPECT_EQ(session.console.errors, row.errors);
        EXPECT_TRUE(session.actionCommands().empty());
    }
}

TEST_F(SessionTest, CleanInactiveShowsItsScreenAndHonoursExceptions)
{
    EXPECT_EQ(s.run({"clean", "--inactive", "--except", "idle-1", "--yes"}), ExitStatus::refused);
    EXPECT_EQ(s.console.errors, "Every inactive runner is left out; nothing to clean.\n");

    SessionHarness asked;
    // The screen comes before the confirmation: without --yes it is still printed, and the run
    // then ends as refused.
    EXPECT_EQ(asked.run({"clean", "--inactive", "--old-logs"}), ExitStatus::refused);
    EXPECT_TRUE(contains(asked.console.output, "Clean inactive runners\nRunners that are busy are never cleaned\n"
                                               "Frees 150 MB\n1 runner · work files and old logs · Can't be undone\n"
                                               "  [x] idle-1  Idle · checkouts, tool cache, temp  150 MB\n"))
        << asked.console.output;
}

TEST_F(SessionTest, CleanInactiveBelowTheReviewThresholdOffersNothing)
{
    s.h.files->remove(CoordinatorHarness::rootOf("idle-1") + "/_work/app/src.bin");
    // 99 MB is just under the 100 MB needed for a review. Having too little to clean is a success,
    // unlike the refusal when exceptions leave no runner.
    s.h.files->addFile(CoordinatorHarness::rootOf("idle-1") + "/_work/app/small.bin", 99'000'000);
    EXPECT_EQ(s.run({"clean", "--inactive", "--yes"}), ExitStatus::success);
    EXPECT_TRUE(contains(s.console.output, "Nothing to review: the inactive runners hold 99 MB of cache you can "
                                           "reclaim, less than 100 MB."));
    EXPECT_TRUE(s.actionCommands().empty());
}

TEST_F(SessionTest, RemoveTakesOnlyADroppedRunnerAndReportsTheCoordinatorsBanner)
{
    EXPECT_EQ(s.run({"remove", "idle-1", "--yes"}), ExitStatus::refused);
    EXPECT_EQ(s.console.errors,
              "Remove is not offered for idle-1 (Idle): only a runner GitHub dropped can be removed.\n");

    // The plist is still there after svc.sh ran: the guard refuses and the folder stays.
    SessionHarness kept;
    EXPECT_EQ(kept.run({"remove", "dropped-1", "--yes"}), ExitStatus::actionFailed);
    EXPECT_EQ(kept.console.errors, "Could not remove dropped-1: its service is still installed.\n");
    EXPECT_TRUE(kept.h.remover->trashed().empty());

    SessionHarness removed;
    // Matches the argument list exactly and deletes the plist the way a working uninstall would,
    // before the guard looks for it. The hook refers to the harness that stores it, so the two end
    // together.
    removed.h.onCommand = [&removed](const CommandSpec& command) {
        if (command.arguments == Arguments{"uninstall"})
            removed.h.files->remove(CoordinatorHarness::plistOf(SessionHarness::dropped));
    };
    EXPECT_EQ(removed.run({"remove", "dropped-1", "--yes"}), ExitStatus::success) << removed.console.errors;
    EXPECT_TRUE(contains(removed.console.output, "Remove dropped-1 from this Mac\n"));
    EXPECT_TRUE(contains(removed.console.output, "Moved dropped-1 to the Trash ("));
    EXPECT_EQ(removed.h.remover->trashed(), std::vector<std::string>{CoordinatorHarness::rootOf("dropped-1")});
}

TEST_F(SessionTest, ReinstateShowsTheLabelsItRegistersWith)
{
    const RepoSlug repo = CoordinatorHarness::slugOf("octo/app");
    s.h.gitHub->setRemoveToken(repo, std::string("REMOVE-TOKEN"));
    s.h.gitHub->setRegistrationToken(repo, std::string("REGISTER-TOKEN"));
    EXPECT_EQ(s.run({"reinstate", "dropped-1", "--labels", "self-hosted, gpu", "--yes"}), ExitStatus::success)
        << s.console.errors;
    EXPECT_TRUE(contains(s.console.output, "  Labels  self-hosted, gpu\n"));
    EXPECT_TRUE(contains(s.console.output, "Reinstated dropped-1 on octo/app.\n"));
    bool configured = false;
    // The labels typed with a blank after the comma are shown that way but handed on as one
    // argument without it. The loop accepts it in whichever command carries it.
    for (const auto& arguments : s.actionCommands())
        configured = configured || std::find(arguments.begin(), arguments.end(), "self-hosted,gpu") != arguments.end();
    EXPECT_TRUE(configured);
}

TEST_F(SessionTest, ReinstateRefusalsAndFailures)
{
    EXPECT_EQ(s.run({"reinstate", "busy-1", "--yes"}), ExitStatus::refused);
    EXPECT_EQ(s.console.errors,
              "Reinstate is not offered for busy-1 (Busy · 5 min): only a runner GitHub dropped can be reinstated.\n");

    SessionHarness noToken;
    // The labels are shown even though the token request fails. With no --labels given they are
    // self-hosted, macOS and ARM64 plus the runner's own name.
    noToken.h.gitHub->setRegistrationToken(CoordinatorHarness::slugOf("octo/app"), GitHubError::networkError());
    EXPECT_EQ(noToken.run({"reinstate", "dropped-1", "--yes"}), ExitStatus::actionFailed);
    EXPECT_TRUE(contains(noToken.console.output, "  Labels  self-hosted, macOS, ARM64, dropped-1\n"));
    EXPECT_EQ(noToken.console.errors, "Could not get a registration token for octo/app.\n");
}

TEST_F(SessionTest, MetricsReplaceTheOutputFileWithAStrictlyReadableExposition)
{
    corvane::testing::TemporaryFolder folder;
    const std::filesystem::path file = folder.path() / "corvane.prom";
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the run starts.
    std::ofstream(file) << "old";
    ASSERT_EQ(s.run({"metrics", "--output", QString::fromStdString(file.string())}), ExitStatus::success);
    std::ifstream in(file);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto families = test::readExposition(text);
    EXPECT_EQ(families.at("corvane_runner_busy").samples.size(), 4u);
    EXPECT_EQ(families.at("corvane_busy_runners").samples.at(0).value, 1);
    // One entry in the folder means that no temporary file stays beside the replaced output.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()), 1);
}

TEST_F(SessionTest, MetricsThatCannotBeWrittenFailWithTheReason)
{
    EXPECT_EQ(s.run({"metrics", "--output", "/nonexistent-folder/corvane.prom"}), ExitStatus::actionFailed);
    // Only the start is compared, which leaves the wording of the reason after the colon open.
    EXPECT_TRUE(contains(s.console.errors, "Could not write /nonexistent-folder/corvane.prom: ")) << s.console.errors;
}

TEST_F(SessionTest, AddFolderStoresTheFolderAndShowsTheNewRunner)
{
    corvane::testing::RunnerSpec extra{"extra-1", 21};
    extra.withLaunchAgent = false;
    const std::string root = s.h.addRunner(extra);
    // The path goes up and back down again; the stored folder must be the plain root, so the
    // detour has to be resolved first.
    EXPECT_EQ(s.run({"add-folder", QString::fromStdString(root + "/../extra-1")}), ExitStatus::success);
    EXPECT_EQ(s.h.addedRoots, std::vector<std::filesystem::path>{root});
    EXPECT_TRUE(contains(s.console.output, "Watching " + root + "\nextra-1  Stopped  ")) << s.console.output;

    SessionHarness missing;
    // The folder is checked before it is stored: a missing one is refused and leaves no root
    // behind.
    EXPECT_EQ(missing.run({"add-folder", "/Users/me/nowhere"}), ExitStatus::refused);
    EXPECT_EQ(missing.console.errors, "corvanectl add-folder: /Users/me/nowhere is not a folder.\n");
    EXPECT_TRUE(missing.h.addedRoots.empty());
}

} // namespace
} // namespace corvane::ctl
