// corvanectl on the booted demo machine: status, text and metrics read back against the states
// the scenario built, and every refusal leaving the machine as it was.

#include "CtlMachine.h"
#include "ExpositionReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace corvane::ctl::e2e {
namespace {

namespace fs = std::filesystem;
using corvane::e2e::patience;
using corvane::e2e::ScenarioMachine;
using corvane::e2e::ScratchFolder;
using nlohmann::json;

using Date = std::chrono::system_clock::time_point;

// Turns a status timestamp such as 2024-05-06T07:08:09.045Z into a time point, so that two of them
// can be compared or subtracted. The fraction is read as a whole number of milliseconds ("045" is
// 45), so it needs exactly three digits, which StatusJsonShowsTheMachineAndItsGitHub checks for
// `now` and `checkedAt`.
Date dateOf(const std::string& rfc3339)
{
    std::tm parts{};
    int milliseconds = 0;
    std::sscanf(rfc3339.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &parts.tm_year, &parts.tm_mon, &parts.tm_mday,
                &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &milliseconds);
    // std::tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm takes the parts as UTC, matching the trailing Z; mktime would shift the result by the
    // host's time zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts)) + std::chrono::milliseconds(milliseconds);
}

// The tests share one machine, booted once for the suite, so each must leave its runners as it
// found them: they read state, or give commands that are expected to be refused. Runs of
// corvanectl still update the cached disk measurement, so no test may assume that it starts out
// empty.
class CtlDemoMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        machine_ = std::make_unique<ScenarioMachine>("demo");
        (*machine_)->boot();
        // Booting does not wait for the scenario to settle, and a test reading the status too
        // early would see runners in passing states.
        waitForTheScenariosStates();
    }
    static void TearDownTestSuite() { machine_.reset(); }

    // The first dereference goes through the unique_ptr, the second through ScenarioMachine to its
    // sandbox. It may be called only between SetUpTestSuite and TearDownTestSuite, since machine_
    // is null outside them.
    static sim::Sandbox& sandbox() { return **machine_; }

    // The states the scenario sets up take a moment to show: listeners to start, the endless
    // job to begin, and the refused listener to exit twice.
    static void waitForTheScenariosStates()
    {
        // These are EXPECTs, so a runner that does not start is reported by name and the waits for
        // the others still go on.
        for (const char* runner : {"build-mac-1", "build-mac-2", "web-idle", "web-spare", "ios-hand"})
            EXPECT_FALSE(waitForListener(sandbox(), runner).empty()) << runner;
        // A listener alone does not show that a job has begun. The worker is looked up by its path
        // in this runner's own folder, so the worker of another runner cannot satisfy the wait.
        const fs::path worker = sandbox().runnerFolder("build-mac-2") / "bin" / "Runner.Worker";
        EXPECT_TRUE(sim::pollUntil(patience, [&] { return !corvane::e2e::processesRunning(worker).empty(); }));
        // At least two runs show that launchd started the listener again, and the nonzero exit
        // code shows that it failed. A field missing from the printout counts as 0, which keeps
        // the polling going.
        EXPECT_TRUE(sim::pollUntil(patience, [] {
            auto run = corvane::e2e::launchctl(sandbox(), {"print", corvane::e2e::serviceTarget(sandbox(), "ios-crash")});
            auto status = corvane::e2e::parsePrint(run.out);
            return status.runs.value_or(0) >= 2 && status.lastExitCode.value_or(0) != 0;
        }));
    }

    // Finds a runner by its folder and fails the test when it is not listed. The result refers
    // into `status`, so it is valid only as long as that object lives.
    static const json& runner(const json& status, const std::string& name)
    {
        // Static, because the function returns a reference and a local object would be gone by
        // then.
        static const json none = json::object();
        const json* found = runnerNamed(status, sandbox(), name);
        EXPECT_NE(found, nullptr) << name;
        return found ? *found : none;
    }

    // Null until SetUpTestSuite fills it; resetting it after the last test ends the machine's life
    // before the program's static objects are destroyed.
    static inline std::unique_ptr<ScenarioMachine> machine_;
};

// A runner's id is made of the device and inode numbers of its folder: device 2049 and inode 77
// give "2049:77". The test asks the file system itself, so the expected values do not depend on
// anything corvanectl reports.
void expectIdentityIsTheFolders(const json& runner, const fs::path& folder)
{
    struct stat info {};
    // ASSERT leaves only this helper, not the calling test; it keeps the zeroed struct from being
    // compared when stat fails.
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(runner["identity"]["deviceID"].get<std::int64_t>(), static_cast<std::int64_t>(info.st_dev));
    EXPECT_EQ(runner["identity"]["fileID"].get<std::uint64_t>(), static_cast<std::uint64_t>(info.st_ino));
    EXPECT_EQ(runner["id"], std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
}

// Checks both totals against their parts. Caches, temporary files and old logs count as
// reclaimable; kept logs, binaries and the rest count only towards the total. With 3,000,500
// reclaimable bytes and 10,000,000,000 others, the total must be 10,003,000,500.
void expectDiskUsageAddsUp(const json& usage)
{
    ASSERT_TRUE(usage.is_object());
    std::int64_t reclaimable = 0;
    for (const char* field : {"checkoutsBytes", "toolCacheBytes", "actionsBytes", "tempBytes", "oldLogsBytes"})
        reclaimable += usage[field].get<std::int64_t>();
    // The total starts from the reclaimable sum, so those five fields are counted once in each
    // figure.
    std::int64_t total = reclaimable;
    for (const char* field : {"keptLogsBytes", "binariesBytes", "otherBytes"})
        total += usage[field].get<std::int64_t>();
    EXPECT_EQ(usage["totalReclaimableBytes"].get<std::int64_t>(), reclaimable);
    EXPECT_EQ(usage["totalBytes"].get<std::int64_t>(), total);
}

bool listed(const json& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// GTEST_SKIP returns from the test body, so it can only be wrapped in a macro.
#define SKIP_WHEN_GITHUB_IS_SPOILED(status)                                                                     \
    do {                                                                                                         \
        if (auto reason = gitHubSpoiledByOthers(status, sandbox()))                                              \
            GTEST_SKIP() << *reason;                                                                             \
    } while (false)

TEST_F(CtlDemoMachine, StatusJsonShowsTheMachineAndItsGitHub)
{
    const json status = statusJson(sandbox());
    // Comes before the first check, because a GitHub check that fails on account of other
    // machines' runners would change most of what follows.
    SKIP_WHEN_GITHUB_IS_SPOILED(status);
    EXPECT_EQ(status["schemaVersion"], 1);
    const std::regex time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    EXPECT_TRUE(std::regex_match(status["now"].get<std::string>(), time));
    const json& gitHub = status["gitHub"];
    EXPECT_EQ(gitHub["status"], "ok");
    EXPECT_TRUE(std::regex_match(gitHub["checkedAt"].get<std::string>(), time));
    for (const char* absent : {"error", "bannerTitle", "bannerActionTitle", "setupCommand"})
        EXPECT_TRUE(gitHub[absent].is_null()) << absent;
    EXPECT_EQ(gitHub["footerText"], "GitHub: Connected");
    // A lower bound, since build-mac-2 is busy throughout while build-mac-1 may or may not be in a
    // job at this moment.
    EXPECT_GE(status["menuBar"]["busyCount"].get<int>(), 1);
    EXPECT_EQ(status["menuBar"]["needsAttention"], true);
    EXPECT_GT(status["busy"]["memoryBytesTotal"].get<std::int64_t>(), 0);
    // web-idle alone holds at least this much, as the next test checks, and other runners can only
    // add to it.
    EXPECT_GE(status["reclaimableBytesTotal"].get<std::int64_t>(), 1'000'000'000);
    EXPECT_TRUE(listed(status["unregisteredRunners"], idOf(status, sandbox(), "build-dropped")));
    EXPECT_TRUE(listed(status["cleanableInactiveRunners"], idOf(status, sandbox(), "web-idle")));

    // Worst first: the machine's own runners appear in rank order.
    int previous = -1;
    // Runners of other machines are left out, so that only the order among this machine's own is
    // judged.
    const std::vector<std::string> foreign = foreignIDs(status, sandbox());
    for (const json& r : status["runners"]) {
        if (std::find(foreign.begin(), foreign.end(), r["id"].get<std::string>()) != foreign.end())
            continue;
        // Ranks may repeat, as two idle runners share one, but must not fall. Starting from -1
        // lets the first runner have rank 0.
        EXPECT_GE(r["severityRank"].get<int>(), previous) << r["name"];
        previous = r["severityRank"].get<int>();
    }
}

// Takes one runner for each state and checks the fields that set it apart. The ranks expected here
// run from worst to best: 0 not registered, 1 crash-looping, 2 stuck, 3 not configured, 4 busy, 5
// stopped, 6 idle but started by hand, 7 idle.
TEST_F(CtlDemoMachine, StatusJsonShowsEachKindOfRunnerFieldByField)
{
    const json status = statusJson(sandbox());
    SKIP_WHEN_GITHUB_IS_SPOILED(status);
    // Elapsed time is measured against the status's own clock reading, so the time the command
    // took to run does not blur the threshold below.
    const Date now = dateOf(status["now"].get<std::string>());

    const json& stuck = runner(status, "build-mac-2");
    expectIdentityIsTheFolders(stuck, sandbox().runnerFolder("build-mac-2"));
    EXPECT_EQ(stuck["name"], "build-mac-2");
    EXPECT_EQ(stuck["repo"], "octo-org/build-tools");
    EXPECT_EQ(stuck["localState"], "busy");
    const Date since = dateOf(stuck["busySince"].get<std::string>());
    // The job started while the suite was being set up, so whether it counts as stuck depends on
    // how long the earlier tests took. The threshold is 0.02 × 3600 s = 72 s: after 80 s the
    // runner must be stuck with rank 2, after 50 s merely busy with rank 4.
    const bool pastThreshold = now - since >= std::chrono::milliseconds(72'000); // 0.02 hours
    EXPECT_EQ(stuck["isStuck"], pastThreshold);
    EXPECT_EQ(stuck["severityRank"], pastThreshold ? 2 : 4);
    EXPECT_TRUE(stuck["issue"].is_null());
    EXPECT_EQ(stuck["startedByHand"], false);
    EXPECT_EQ(stuck["crashLooping"], false);
    EXPECT_GE(stuck["processCount"].get<int>(), 3); // listener, worker, the job's steps
    EXPECT_GT(stuck["memoryBytes"].get<std::int64_t>(), 0);
    EXPECT_TRUE(stuck["cpuPercent"].is_number());
    EXPECT_FALSE(stuck["cpuHistory"].empty());
    EXPECT_TRUE(stuck["diskUsage"].is_null()); // busy since boot: never measured
    EXPECT_TRUE(contains(stuck["jobTitle"].get<std::string>(), "package"));
    EXPECT_EQ(stuck["launchAgentLabel"], "actions.runner.octo-org-build-tools.build-mac-2");
    EXPECT_EQ(stuck["workFolderName"], "_work");
    EXPECT_EQ(stuck["isRegisteredOnGitHub"], true);
    // The dot is several bytes in UTF-8, which is harmless in the pattern because it stands as
    // literal text and not inside a character class.
    EXPECT_TRUE(std::regex_match(stuck["statusText"].get<std::string>(), std::regex("Busy · [0-9]+ (min|h)")));

    const json& idle = runner(status, "web-idle");
    EXPECT_EQ(idle["localState"], "idle");
    EXPECT_TRUE(idle["busySince"].is_null());
    EXPECT_TRUE(idle["jobTitle"].is_null());
    EXPECT_EQ(idle["repo"], "octo-org/web-app");
    expectDiskUsageAddsUp(idle["diskUsage"]);
    EXPECT_GE(idle["diskUsage"]["totalReclaimableBytes"].get<std::int64_t>(), 1'000'000'000);
    EXPECT_EQ(idle["severityRank"], 7);
    EXPECT_EQ(idle["statusText"], "Idle");

    const json& offline = runner(status, "web-offline");
    EXPECT_EQ(offline["localState"], "offline");
    EXPECT_EQ(offline["processCount"], 0);
    EXPECT_EQ(offline["memoryBytes"], 0);
    // With no process there is no rate to give, so the value is null, while the memory and process
    // counts are a true 0.
    EXPECT_TRUE(offline["cpuPercent"].is_null());
    EXPECT_EQ(offline["launchAgentLabel"], "actions.runner.octo-org-web-app.web-offline");
    expectDiskUsageAddsUp(offline["diskUsage"]);
    EXPECT_EQ(offline["severityRank"], 5);
    EXPECT_EQ(offline["statusText"], "Stopped");

    const json& hand = runner(status, "ios-hand");
    EXPECT_EQ(hand["localState"], "idle");
    EXPECT_EQ(hand["startedByHand"], true);
    // A listener started by hand has no launch agent, hence no label.
    EXPECT_TRUE(hand["launchAgentLabel"].is_null());
    EXPECT_EQ(hand["severityRank"], 6);
    EXPECT_EQ(hand["statusText"], "Idle · started by hand, not a service");

    const json& crash = runner(status, "ios-crash");
    EXPECT_EQ(crash["crashLooping"], true);
    EXPECT_EQ(crash["repo"], "acme/ios-app");
    EXPECT_EQ(crash["launchAgentLabel"], "actions.runner.acme-ios-app.ios-crash");
    EXPECT_EQ(crash["severityRank"], 1);
    EXPECT_EQ(crash["statusText"], "Crash-looping");

    // The runner is also offline, which alone would give rank 5 and "Stopped"; the missing
    // registration takes precedence in both rank and text.
    const json& dropped = runner(status, "build-dropped");
    EXPECT_EQ(dropped["isRegisteredOnGitHub"], false);
    EXPECT_EQ(dropped["localState"], "offline");
    EXPECT_EQ(dropped["severityRank"], 0);
    EXPECT_EQ(dropped["statusText"], "Not registered on GitHub");

    const json& scratch = runner(status, "scratch");
    expectIdentityIsTheFolders(scratch, sandbox().runnerFolder("scratch"));
    EXPECT_EQ(scratch["name"], "scratch");
    EXPECT_EQ(scratch["issue"], "notConfigured");
    // Without a configuration these facts are unknown, and they must be null rather than false, 0
    // or an empty string.
    for (const char* absent : {"repo", "diskUsage", "jobTitle", "launchAgentLabel", "isRegisteredOnGitHub", "busySince"})
        EXPECT_TRUE(scratch[absent].is_null()) << absent;
    EXPECT_EQ(scratch["workFolderName"], "_work");
    EXPECT_EQ(scratch["severityRank"], 3);
    EXPECT_EQ(scratch["statusText"], "Not configured");
    EXPECT_FALSE(listed(status["cleanableInactiveRunners"], scratch["id"].get<std::string>()));

    const json& repeating = runner(status, "build-mac-1");
    // This runner goes in and out of jobs, so its title can be checked only when the status
    // happened to catch it busy.
    if (repeating["localState"] == "busy") {
        EXPECT_TRUE(contains(repeating["jobTitle"].get<std::string>(), "build (macos-14)"));
    }
    EXPECT_EQ(runner(status, "web-spare")["statusText"], "Idle");
}

TEST_F(CtlDemoMachine, StatusTextShowsThePopoversTextsAndTheList)
{
    const json status = statusJson(sandbox());
    SKIP_WHEN_GITHUB_IS_SPOILED(status);
    // This is a second run, later than the JSON one, so the fragments below avoid figures that may
    // have changed in between.
    ToolRun run = corvanectl(sandbox(), {"status"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string droppedID = idOf(status, sandbox(), "build-dropped");
    // The explicit std::string on each literal lets the braced list deduce a single element type
    // together with droppedID.
    for (const std::string& text :
         {std::string("jobs running  "), std::string(" CPU · "), std::string("main · package"),
          std::string(" not registered on GitHub\n"),
          std::string("  build-dropped\n    GitHub dropped it. Jobs for it wait in the queue until it is back.\n"),
          std::string("Cache you can reclaim  "), std::string("Review and clean "),
          std::string(" runners ›  GitHub: Connected\n"), std::string("Crash-looping"), std::string("Not configured"),
          std::string("Idle · started by hand, not a service"), std::string("Stopped"),
          std::string("Not registered on GitHub"), droppedID}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(contains(run.out, text)) << run.out;
    }
}

TEST_F(CtlDemoMachine, MetricsReadStrictlyAndAgreeWithTheStatus)
{
    const json status = statusJson(sandbox());
    SKIP_WHEN_GITHUB_IS_SPOILED(status);
    ScratchFolder folder;
    const fs::path file = folder.path() / "corvane.prom";
    // The file is written into a fresh folder of its own, so that the last check of this test can
    // count what was left there.
    ToolRun run = corvanectl(sandbox(), {"metrics", "--output", file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // readExposition throws on the first line that breaks the format, which fails the test before
    // any value is compared.
    const auto families = test::readExposition(text.str());
    // Samples are found by id, since a runner of another machine on the host could bear the same
    // name. No sample yields nullopt, which the checks below keep apart from a sample of 0; an
    // unknown family makes `at` throw.
    auto value = [&](const std::string& family, const std::string& name) -> std::optional<double> {
        const std::string id = idOf(status, sandbox(), name);
        for (const auto& sample : families.at(family).samples)
            if (sample.labels.at("id") == id) {
                EXPECT_EQ(sample.labels.at("runner"), name);
                return sample.value;
            }
        return std::nullopt;
    };
    EXPECT_EQ(value("corvane_runner_busy", "build-mac-2"), 1);
    EXPECT_EQ(value("corvane_runner_registered_on_github", "build-mac-2"), 1);
    EXPECT_GT(value("corvane_runner_job_seconds", "build-mac-2").value_or(0), 0);
    EXPECT_EQ(value("corvane_runner_registered_on_github", "build-dropped"), 0);
    // Registration is known to be missing for build-dropped, which gives 0, but unknown for
    // scratch, which gives no sample at all.
    EXPECT_EQ(value("corvane_runner_registered_on_github", "scratch"), std::nullopt);
    EXPECT_EQ(value("corvane_runner_disk_bytes", "scratch"), std::nullopt);
    EXPECT_EQ(value("corvane_runner_crash_looping", "ios-crash"), 1);
    EXPECT_EQ(value("corvane_runner_started_by_hand", "ios-hand"), 1);
    EXPECT_GE(value("corvane_runner_reclaimable_bytes", "web-idle").value_or(0), 1e9);
    EXPECT_EQ(families.at("corvane_github_status_ok").samples.at(0).value, 1);
    EXPECT_EQ(families.at("corvane_needs_attention").samples.at(0).value, 1);
    EXPECT_GE(families.at("corvane_busy_runners").samples.at(0).value, 1);
    // Exactly one entry: the output itself, with no temporary file left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(CtlDemoMachine, ARunReusesTheLastRunsDiskMeasurementAndFreshMeasuresAnew)
{
    const json first = statusJson(sandbox());
    const json measured = runner(first, "web-idle")["diskUsage"];
    ASSERT_TRUE(measured.is_object());
    const json second = statusJson(sandbox());
    // The whole object is compared, measuredAt included, so a new measurement would show even if
    // every size came out the same.
    EXPECT_EQ(runner(second, "web-idle")["diskUsage"], measured);

    ToolRun fresh = corvanectl(sandbox(), {"status", "--json", "--fresh"});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    // Held by value because the parsed document is a temporary; a reference into it would dangle
    // after this statement.
    const json remeasured = runner(json::parse(fresh.out), "web-idle")["diskUsage"];
    EXPECT_GT(dateOf(remeasured["measuredAt"]), dateOf(measured["measuredAt"]));
    // A plain run after the fresh one must return the new measurement, so --fresh has to store its
    // result as well as skip the old one.
    EXPECT_EQ(runner(statusJson(sandbox()), "web-idle")["diskUsage"], remeasured) << "the fresh run shared its measurement";

    const fs::path cache = fs::path(sandbox().applicationEnvironment().at("XDG_CACHE_HOME")) / "Corvane" / "disk-usage.json";
    struct stat info {};
    ASSERT_EQ(::stat(cache.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: reading and writing for the
    // owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// CPU use is a rate between two samples, so the status must state a window of at least 0.25 s, and
// that window must end at the status's own `now`. GitHub plays no part here, so the test is not
// skipped when its check fails.
TEST_F(CtlDemoMachine, ABusyRunnersCpuIsARateOverAtLeastAQuarterSecond)
{
    const json status = statusJson(sandbox());
    EXPECT_TRUE(runner(status, "build-mac-2")["cpuPercent"].is_number());
    ASSERT_TRUE(status["cpuSampling"].is_object());
    EXPECT_GE(status["cpuSampling"]["seconds"].get<double>(), 0.25);
    EXPECT_EQ(status["cpuSampling"]["to"], status["now"]);
}

TEST_F(CtlDemoMachine, ActionsTheListDoesNotOfferAreRefusedAndChangeNothing)
{
    const json status = statusJson(sandbox());
    SKIP_WHEN_GITHUB_IS_SPOILED(status);
    auto id = [&](const char* name) { return idOf(status, sandbox(), name); };
    // The process ids are noted before the commands run; a listener that was stopped or restarted
    // would come back with different ones.
    const std::vector<pid_t> spare = waitForListener(sandbox(), "web-spare");
    struct Row {
        std::vector<std::string> arguments;
        std::string errors; // the start of standard error
    };
    // Rows with --yes and an existing runner are refused for the runner's state, as confirmation
    // is already given. Those without --yes stop at the confirmation, because standard input is no
    // terminal. The last two fail on an unknown runner and an unknown option.
    const Row rows[] = {
        {{"service", "start", id("web-idle"), "--yes"}, "Start is not offered for web-idle (Idle): "},
        {{"service", "stop", id("build-mac-2"), "--yes"},
         "build-mac-2 is running a job. Stopping it now will fail the running job.\n"},
        {{"service", "restart", id("ios-hand"), "--yes"}, "Restart is not offered for ios-hand (Idle · started by hand"},
        {{"clean", id("build-mac-2"), "--yes"}, "Clean is not offered for build-mac-2 (Busy · "},
        {{"clean", id("scratch"), "--yes"}, "Clean is not offered for scratch (Not configured): "},
        {{"remove", id("web-idle"), "--yes"}, "Remove is not offered for web-idle (Idle): "},
        {{"reinstate", id("web-spare"), "--yes"}, "Reinstate is not offered for web-spare (Idle): "},
        {{"service", "stop", id("web-spare")},
         "Not confirmed: standard input is not a terminal. Pass --yes to proceed without asking.\n"},
        {{"remove", id("build-dropped")}, "Not confirmed: standard input is not a terminal."},
        {{"clean", "--inactive"}, "Not confirmed: standard input is not a terminal."},
        {{"service", "stop", "nobody", "--yes"}, "No runner has the id or name 'nobody'."},
        {{"status", "--bogus"}, "corvanectl status: Unknown option 'bogus'."},
    };
    for (const Row& row : rows) {
        // Reading the second argument is fine only because each row has at least two.
        SCOPED_TRACE(row.arguments.front() + " " + row.arguments[1]);
        ToolRun run = corvanectl(sandbox(), row.arguments);
        EXPECT_EQ(run.exitCode, 2);
        // Only the beginning is compared, since some messages go on with details. Output shorter
        // than the expected text also fails, as substr then returns less.
        EXPECT_EQ(run.err.substr(0, row.errors.size()), row.errors) << run.err;
    }
    EXPECT_EQ(waitForListener(sandbox(), "web-spare"), spare);
    // These two files would be the first to go: .runner if the unconfirmed remove went through,
    // _work if either clean of inactive runners did.
    EXPECT_TRUE(fs::exists(sandbox().runnerFolder("build-dropped") / ".runner"));
    EXPECT_TRUE(fs::exists(sandbox().runnerFolder("web-idle") / "_work"));
}

TEST_F(CtlDemoMachine, EveryCommandAnswersItsHelp)
{
    for (const char* command : {"status", "metrics", "clean", "service", "remove", "reinstate", "add-folder"}) {
        ToolRun run = corvanectl(sandbox(), {command, "--help"});
        EXPECT_EQ(run.exitCode, 0) << command;
        // rfind from position 0 matches only at the start, so the usage line must come first on
        // standard output.
        EXPECT_EQ(run.out.rfind(std::string("Usage: corvanectl ") + command, 0), 0u) << run.out;
    }
    // Without a command the usage goes to standard error with exit code 2, unlike help that was
    // asked for.
    ToolRun none = corvanectl(sandbox(), {});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_TRUE(contains(none.err, "Usage: corvanectl COMMAND"));
}

} // namespace
} // namespace corvane::ctl::e2e
