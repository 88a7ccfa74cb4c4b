/*
 * Builds status views by hand and compares the JSON made from them with expected texts. No
 * coordinator is involved: totals and id lists are set straight on the view, and the JSON repeats
 * them without adding up the runners. busyRunner() supplies filled-in fields and folderOnly()
 * unset ones, so between them they cover values and nulls.
 */
#include "SnapshotBuilder.h"
#include "StatusJson.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cmath>

namespace corvane::ctl {
namespace {

using Json = nlohmann::ordered_json;
using test::managedRunner;
using test::testNow;

RunnerSnapshot busyRunner()
{
    RunnerSnapshot runner = managedRunner("build-mac-1", "2049:77");
    // 150 minutes before 09:30 is 07:00. That is past the view's 2-hour limit, so the runner is
    // reported as stuck.
    runner.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 150));
    runner.cpuPercent = 12.5;
    runner.memoryBytes = 420'000'000;
    runner.processCount = 4;
    runner.cpuHistory = {10.0, 12.5};
    // The eight parts all differ, so a swapped field shows. Checkouts to old logs, 1+2+3+4+5, give
    // 15 reclaimable bytes; binaries 6, kept logs 7 and others 8 bring the total to 36.
    runner.diskUsage = test::usage(1, 2, 3, 4, 5, 6);
    runner.diskUsage->keptLogsBytes = 7;
    runner.diskUsage->otherBytes = 8;
    runner.diskUsageMeasuredAt = test::minutesBefore(testNow(), 4);
    runner.jobTitle = "CI / build";
    runner.identity = FileIdentity{2049, 77};
    return runner;
}

RunnerSnapshot folderOnly()
{
    RunnerSnapshot runner;
    runner.id = "/home/ci/scratch";
    runner.name = "scratch";
    runner.rootURL = "/home/ci/scratch";
    runner.issue = DiscoveryIssue::notConfigured;
    // JSON has no NaN, so the expected text holds null for this figure.
    runner.cpuPercent = std::nan("");
    // 11 days before 1 March 2026 is 18 February, as February has 28 days that year.
    runner.offlineSince = testNow() - std::chrono::hours(24 * 11);
    return runner;
}

StatusView busyAndScratchView()
{
    StatusView v;
    v.now = testNow();
    v.stuckThresholdHours = 2;
    // reclaimableBytesTotal keeps its default and is written as 0, although busyRunner() holds 15
    // reclaimable bytes.
    v.runners = {busyRunner(), folderOnly()};
    v.gitHub.status = GitHubStatusView::Status::ok;
    v.gitHub.checkedAt = testNow();
    v.gitHub.footerText = "GitHub: Connected";
    v.menuBar = MenuBarStatus(1, true);
    v.busyRunners = {busyRunner()};
    v.busyCPUPercentTotal = 12.5;
    v.busyMemoryBytesTotal = 420'000'000;
    // 312 ms before 09:30:00.000 is 09:29:59.688, and the span is written as 0.312 seconds.
    v.cpuSampling = CpuSamplingSpan{testNow() - std::chrono::milliseconds(312), testNow()};
    return v;
}

TEST(StatusJsonTest, WritesEveryKeyInTheSchemaOrder)
{
    // An ordered_json object keeps its keys in the order they were added and compares them in that
    // order, so a key in the wrong place fails as much as a wrong value.
    const Json expected = Json::parse(R"({
      "schemaVersion": 1, "now": "2026-03-01T09:30:00.000Z",
      "gitHub": {"status": "ok", "checkedAt": "2026-03-01T09:30:00.000Z", "error": null,
                 "footerText": "GitHub: Connected", "bannerTitle": null, "bannerActionTitle": null, "setupCommand": null},
      "menuBar": {"busyCount": 1, "needsAttention": true},
      "busy": {"cpuPercentTotal": 12.5, "memoryBytesTotal": 420000000},
      "reclaimableBytesTotal": 0,
      "cleanableInactiveRunners": [], "unregisteredRunners": [],
      "runners": [
        {"id": "2049:77", "name": "build-mac-1", "repo": "octo-org/build-tools",
         "rootPath": "/home/ci/actions-runners/build-mac-1", "localState": "busy",
         "busySince": "2026-03-01T07:00:00.000Z", "offlineSince": null, "issue": null, "startedByHand": false, "crashLooping": false,
         "isStuck": true, "severityRank": 2, "cpuPercent": 12.5, "memoryBytes": 420000000, "processCount": 4,
         "cpuHistory": [10.0, 12.5],
         "diskUsage": {"checkoutsBytes": 1, "toolCacheBytes": 2, "actionsBytes": 3, "tempBytes": 4, "oldLogsBytes": 5,
                       "keptLogsBytes": 7, "binariesBytes": 6, "otherBytes": 8, "totalReclaimableBytes": 15,
                       "totalBytes": 36, "measuredAt": "2026-03-01T09:26:00.000Z"},
         "jobTitle": "CI / build", "launchAgentLabel": "actions.runner.octo-org-build-tools.build-mac-1",
         "workFolderName": "_work", "identity": {"deviceID": 2049, "fileID": 77}, "isRegisteredOnGitHub": true,
         "statusText": "Busy · 2 h · stuck"},
        {"id": "/home/ci/scratch", "name": "scratch", "repo": null, "rootPath": "/home/ci/scratch",
         "localState": "offline", "busySince": null, "offlineSince": "2026-02-18T09:30:00.000Z",
         "issue": "notConfigured", "startedByHand": false,
         "crashLooping": false, "isStuck": false, "severityRank": 3, "cpuPercent": null, "memoryBytes": 0,
         "processCount": 0, "cpuHistory": [], "diskUsage": null, "jobTitle": null, "launchAgentLabel": null,
         "workFolderName": "_work", "identity": null, "isRegisteredOnGitHub": null, "statusText": "Not configured"}
      ],
      "cpuSampling": {"from": "2026-03-01T09:29:59.688Z", "to": "2026-03-01T09:30:00.000Z", "seconds": 0.312}})");
    const Json actual = statusJson(busyAndScratchView());
    EXPECT_EQ(actual, expected) << actual.dump(2);
}

TEST(StatusJsonTest, WritesEachGitHubErrorWithItsOwnFields)
{
    struct Row {
        GitHubError error;
        const char* json;
    };
    // The time in the rate-limit row is not written out, and a sign-out without a host is reported
    // for github.com.
    const Row rows[] = {
        {GitHubError::needsAdmin("octo-org/web"), R"({"kind":"needsAdmin","repo":"octo-org/web"})"},
        {GitHubError::rateLimited(testNow()), R"({"kind":"rateLimited"})"},
        {GitHubError::other("HTTP 500"), R"({"kind":"other","message":"HTTP 500"})"},
        {GitHubError::ghNotInstalled(), R"({"kind":"ghNotInstalled"})"},
        {GitHubError::signedOut(), R"({"kind":"signedOut","host":"github.com"})"},
        {GitHubError::signedOut("ghe.example.com"), R"({"kind":"signedOut","host":"ghe.example.com"})"},
        {GitHubError::networkError(), R"({"kind":"networkError"})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        StatusView v;
        v.gitHub.status = GitHubStatusView::Status::unknown;
        v.gitHub.error = row.error;
        // This copies the part out, as the document from statusJson is gone at the end of the
        // statement.
        const Json gitHub = statusJson(v)["gitHub"];
        EXPECT_EQ(gitHub["status"], "unknown");
        EXPECT_EQ(gitHub["checkedAt"], nullptr);
        // Comparing the text also catches additional keys and a different key order.
        EXPECT_EQ(gitHub["error"].dump(), row.json);
    }
}

TEST(StatusJsonTest, NotCheckedHasNeitherTimeNorError)
{
    StatusView v;
    // Status, time and error keep the defaults of a new view.
    v.gitHub.footerText = "GitHub not checked";
    const Json gitHub = statusJson(v)["gitHub"];
    EXPECT_EQ(gitHub.dump(), R"({"status":"notChecked","checkedAt":null,"error":null,"footerText":"GitHub not checked",)"
                             R"("bannerTitle":null,"bannerActionTitle":null,"setupCommand":null})");
}

TEST(StatusJsonTest, ListsTheDerivedIdsInTheCoordinatorsOrder)
{
    StatusView v = busyAndScratchView();
    // b comes before a here, so sorting by name or id would fail the test.
    v.cleanableInactiveRunners = {managedRunner("b", "1:2"), managedRunner("a", "1:1")};
    v.unregisteredRunners = {managedRunner("z", "1:9")};
    // The value needs more than 32 bits, whose unsigned limit is 4,294,967,295.
    v.reclaimableBytesTotal = 123'456'789'012;
    const Json json = statusJson(v);
    EXPECT_EQ(json["cleanableInactiveRunners"], Json::array({"1:2", "1:1"}));
    EXPECT_EQ(json["unregisteredRunners"], Json::array({"1:9"}));
    EXPECT_EQ(json["reclaimableBytesTotal"].get<std::int64_t>(), 123'456'789'012);
    // get() would also convert a floating-point number, so the stored type is checked separately.
    EXPECT_TRUE(json["reclaimableBytesTotal"].is_number_integer());
}

} // namespace
} // namespace corvane::ctl
