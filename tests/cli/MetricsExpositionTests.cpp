/*
 * Checks the metrics text built from a hand-made status by reading it back through the strict
 * reader, and checks that reader against malformed text. view() supplies one runner with its
 * values known and one with most of them missing, so the tests can tell a reported 0 from an
 * absent sample. Because the reader undoes escapes, labels are compared as the plain strings that
 * went in. The reader's own tests matter to the others, which rely on it to reject bad output.
 */
#include "ExpositionReader.h"
#include "MetricsExposition.h"
#include "SnapshotBuilder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <optional>

namespace corvane::ctl {
namespace {

using test::ExpositionFamily;
using test::managedRunner;
using test::readExposition;
using test::testNow;

StatusView view()
{
    RunnerSnapshot busy = managedRunner("build-mac-1", "2049:77");
    // Two and a half minutes before `now`, which the table below expects as 150 seconds.
    busy.localState = LocalRunnerState::busy(test::minutesBefore(testNow(), 2.5));
    busy.cpuPercent = 37.25;
    busy.memoryBytes = 420'000'000;
    busy.processCount = 4;
    // The first five sizes add up to 3,000,500 reclaimable bytes; with the sixth the total is
    // 10,003,000,500.
    busy.diskUsage = test::usage(1'000'000, 2'000'000, 0, 0, 500, 10'000'000'000);
    // Leaves CPU, disk usage and registration unset, and puts a quote, a backslash and a line feed
    // into its name to exercise the escaping.
    RunnerSnapshot odd;
    odd.id = "/home/ci/we\"ird\\name";
    odd.name = "we\"ird\\name\nwith a line";
    odd.rootURL = odd.id;
    odd.issue = DiscoveryIssue::notConfigured;
    odd.offlineSince = testNow() - std::chrono::hours(24 * 11);
    StatusView v;
    v.now = testNow();
    v.runners = {busy, odd};
    v.gitHub.status = GitHubStatusView::Status::ok;
    v.menuBar = MenuBarStatus(1, true);
    return v;
}

// Tells "no sample for this runner" (nullopt) from a sample of 0. It suits only families labelled
// by runner, as `at` throws for a sample without an id.
std::optional<double> valueFor(const ExpositionFamily& family, const std::string& id)
{
    for (const auto& sample : family.samples)
        if (sample.labels.at("id") == id)
            return sample.value;
    return std::nullopt;
}

TEST(MetricsExpositionTest, EveryFamilyHasHelpAndGaugeTypeAndReadsStrictly)
{
    const auto families = readExposition(metricsExposition(view()));
    const char* expected[] = {"corvane_runner_busy", "corvane_runner_job_seconds", "corvane_runner_offline_seconds",
                              "corvane_runner_cpu_percent",
                              "corvane_runner_memory_bytes", "corvane_runner_processes",
                              "corvane_runner_registered_on_github", "corvane_runner_crash_looping",
                              "corvane_runner_stuck", "corvane_runner_started_by_hand", "corvane_runner_disk_bytes",
                              "corvane_runner_reclaimable_bytes", "corvane_github_status_ok", "corvane_busy_runners",
                              "corvane_needs_attention"};
    // Equal counts together with each name being found leave no room for an unexpected extra
    // family. It is an ASSERT because the loop looks families up by name.
    ASSERT_EQ(families.size(), std::size(expected));
    for (const char* name : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(families.count(name));
        EXPECT_FALSE(families.at(name).help.empty());
        EXPECT_EQ(families.at(name).type, "gauge");
    }
}

TEST(MetricsExpositionTest, RunnerValuesAndAbsentUnknowns)
{
    const auto families = readExposition(metricsExposition(view()));
    struct Row {
        const char* family;
        std::optional<double> busy;
        std::optional<double> odd;
    };
    // nullopt means that the family must have no sample for that runner. The busy runner has no
    // offline time and the odd one no CPU figure, yet the odd one's job time is given as 0. Its
    // offline time is 11 × 86,400 = 950,400 seconds.
    const Row rows[] = {
        {"corvane_runner_busy", 1, 0},
        {"corvane_runner_job_seconds", 150, 0},
        {"corvane_runner_offline_seconds", std::nullopt, 11 * 86400},
        {"corvane_runner_cpu_percent", 37.25, std::nullopt},
        {"corvane_runner_memory_bytes", 420'000'000, 0},
        {"corvane_runner_processes", 4, 0},
        {"corvane_runner_registered_on_github", 1, std::nullopt},
        {"corvane_runner_crash_looping", 0, 0},
        {"corvane_runner_stuck", 0, 0},
        {"corvane_runner_started_by_hand", 0, 0},
        {"corvane_runner_disk_bytes", 10'003'000'500, std::nullopt},
        {"corvane_runner_reclaimable_bytes", 3'000'500, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.family);
        EXPECT_EQ(valueFor(families.at(row.family), "2049:77"), row.busy);
        EXPECT_EQ(valueFor(families.at(row.family), "/home/ci/we\"ird\\name"), row.odd);
    }
    EXPECT_EQ(families.at("corvane_github_status_ok").samples.at(0).value, 1);
    EXPECT_EQ(families.at("corvane_busy_runners").samples.at(0).value, 1);
    EXPECT_EQ(families.at("corvane_needs_attention").samples.at(0).value, 1);
}

TEST(MetricsExpositionTest, LabelsCarryNameIdAndRepoEscaped)
{
    const auto families = readExposition(metricsExposition(view()));
    const auto& samples = families.at("corvane_runner_busy").samples;
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].labels, (std::map<std::string, std::string>{
                                     {"runner", "build-mac-1"}, {"id", "2049:77"}, {"repo", "octo-org/build-tools"}}));
    // A runner without a repository still carries the repo label, with an empty value, so the
    // samples of a family share the same label names.
    EXPECT_EQ(samples[1].labels, (std::map<std::string, std::string>{
                                     {"runner", "we\"ird\\name\nwith a line"}, {"id", "/home/ci/we\"ird\\name"}, {"repo", ""}}));
    EXPECT_EQ(escapeLabelValue("a\"b\\c\nd"), "a\\\"b\\\\c\\nd");
    // A byte that is not valid UTF-8 becomes U+FFFD, whose three bytes are ef bf bd; left as it
    // was, the reader would refuse the whole text.
    EXPECT_EQ(escapeLabelValue("caf\xff"), "caf\xef\xbf\xbd");
    // Control characters that could steer a terminal are replaced one for one: the escape, the
    // carriage return and U+009B. The harmless "[2J" after the escape stays.
    EXPECT_EQ(escapeLabelValue("evil\x1b[2J\r\u009b"), "evil\uFFFD[2J\uFFFD\uFFFD");
    // The same goes for characters that reorder or break displayed text: the direction marks
    // U+202E and U+2066, the line separator U+2028, and delete.
    EXPECT_EQ(escapeLabelValue("gpj.\u202eexe\u2066\u2028\x7f"), "gpj.\uFFFDexe\uFFFD\uFFFD\uFFFD");
}

TEST(MetricsExpositionTest, NoRunnersStillReportsTheMachine)
{
    StatusView v;
    v.now = testNow();
    const auto families = readExposition(metricsExposition(v));
    // `at` would throw if the family were missing, so this also shows that runner families are
    // still described when there are no runners.
    EXPECT_TRUE(families.at("corvane_runner_busy").samples.empty());
    // A view whose GitHub status was never set must not count as ok.
    EXPECT_EQ(families.at("corvane_github_status_ok").samples.at(0).value, 0);
    EXPECT_EQ(families.at("corvane_busy_runners").samples.at(0).value, 0);
}

TEST(ExpositionReaderTest, RefusesWhatTheFormatDoesNotAllow)
{
    // Each text breaks one rule and is otherwise well formed, so a rule dropped from the reader
    // shows up as a row that no longer throws.
    const char* bad[] = {
        "# TYPE a gauge\na 1",                              // no final line feed
        "# TYPE a gauge\na{x=\"1\"} one\n",                 // value not a number
        "# TYPE a gauge\na{x=\"\\t\"} 1\n",                 // unknown escape
        "# TYPE a gauge\na{x=\"1\",x=\"2\"} 1\n",           // repeated label
        "# TYPE a gauge\na{x=\"1\"} 1\na{x=\"1\"} 2\n",     // repeated series
        "a 1\n# TYPE a gauge\n",                            // TYPE after samples
        "# TYPE a gauge\na 1\n# TYPE b gauge\nb 1\na{x=\"2\"} 1\n", // family split
        "# TYPE a meter\na 1\n",                            // unknown type
        "# TYPE 1a gauge\n1a 1\n",                          // bad name
        "# TYPE a gauge\na{__x=\"1\"} 1\n",                 // reserved label
        "# TYPE a gauge\na{x=\"caf\xff\"} 1\n",             // not UTF-8
        "# HELP a one\n# HELP a two\na 1\n",                // second HELP
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readExposition(text), test::ExpositionError);
    }
    // The counterpart, so that strictness does not go too far: an escaped line feed in HELP, an
    // escaped quote, a comma before the closing brace, an infinite value, and a plain comment.
    EXPECT_NO_THROW(readExposition("# HELP a x\\ny\n# TYPE a gauge\na{x=\"q\\\"\",} +Inf 123\n# a comment\n"));
}

} // namespace
} // namespace corvane::ctl
