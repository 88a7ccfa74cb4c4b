/*
 * Checks the wording of the notices and of the time a runner has been offline. offlineRunner
 * counts back from shownAt, and the same shownAt is passed to the functions under test, so the
 * ages are exact. The expected texts cut durations down to whole hours or days and name a
 * different deadline for ephemeral runners.
 */
#include "attention/AttentionTexts.h"
#include "state/OfflineDeadline.h"

#include "TableCases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>

namespace corvane {
namespace {

using namespace std::chrono_literals;

const Date shownAt = dateFromSecondsSince1970(1772357400.0); // when the texts are shown

RunnerSnapshot offlineRunner(const char* name, std::chrono::seconds offlineFor, bool ephemeral = false)
{
    RunnerSnapshot runner = RunnerSnapshot::stub("7:42", name, LocalRunnerState::offline(), false);
    runner.offlineSince = shownAt - offlineFor;
    runner.ephemeral = ephemeral;
    return runner;
}

TEST(AttentionTexts, SayWhatHappenedAndWhatToDo)
{
    RunnerSnapshot dropped = RunnerSnapshot::stub("1:1", "web-idle", LocalRunnerState::idle(), false);
    auto droppedNotice = AttentionTexts::dropped(dropped);
    EXPECT_EQ(droppedNotice.summary, "web-idle was removed from GitHub");
    EXPECT_EQ(droppedNotice.action, AttentionNotice::Action::reinstate);
    EXPECT_EQ(droppedNotice.actionLabel, "Reinstate");

    // 11 days and 3 hours reads "11 days". The ephemeral runner below is under one full day, so
    // its 21 hours stay in hours, and its deadline is 1 day, not 14.
    EXPECT_EQ(AttentionTexts::offlineTooLong(offlineRunner("web-offline", 11 * 24h + 3h), shownAt).body,
              "web-offline has been offline for 11 days; GitHub deletes runners offline for 14 days. Start it to "
              "keep its registration.");
    EXPECT_EQ(AttentionTexts::offlineTooLong(offlineRunner("pr-1", 21h, true), shownAt).body,
              "pr-1 has been offline for 21 hours; GitHub deletes ephemeral runners offline for 1 day. Start it "
              "to keep its registration.");

    // 190 minutes are 3 hours and 10 minutes, shown as "3 h".
    RunnerSnapshot busy = RunnerSnapshot::stub("1:2", "build-1", LocalRunnerState::busy(shownAt - 190min), false);
    // The line break in the title has to come out as a visible backslash and n, so that the body
    // stays on one line.
    busy.jobTitle = "CI / test\n(linux)";
    auto stuck = AttentionTexts::stuck(busy, shownAt);
    EXPECT_EQ(stuck.summary, "build-1 looks stuck");
    EXPECT_EQ(stuck.body, "\u201c" "CI / test\\n(linux)\u201d has been running for 3 h.");
}

TEST(AttentionTexts, GitHubAccessLostOnlyForAccessProblems)
{
    EXPECT_EQ(AttentionTexts::gitHubAccessLost(GitHubError::signedOut())->body,
              "gh is signed out. Run gh auth login in a terminal.");
    EXPECT_EQ(AttentionTexts::gitHubAccessLost(GitHubError::needsAdmin("octo-org/web-app"))->body,
              "Reading the runners of octo-org/web-app needs admin access.");
    // A network error or an unknown one says nothing about access, so the result is empty. The
    // calls above read the body straight from the result and so rely on there being one.
    EXPECT_FALSE(AttentionTexts::gitHubAccessLost(GitHubError::networkError()));
    EXPECT_FALSE(AttentionTexts::gitHubAccessLost(GitHubError::other("boom")));
}

struct DurationCase {
    const char* name;
    double seconds;
    const char* text;
};

// Under an hour is the exception to rounding down: 120 seconds give "1 hour", not "0 hours".
// Otherwise the rest is dropped, so 44 hours are "1 day" and 11 days with 7,200 seconds more are
// "11 days".
const DurationCase durationCases[] = {
    {"under an hour", 120, "1 hour"},
    {"five hours and a half", 5.5 * 3600, "5 hours"},
    {"one day and twenty hours", 44 * 3600, "1 day"},
    {"eleven days", 11 * 86400 + 7200, "11 days"},
};

CORVANE_TABLE_CASE_PRINTS(DurationCase, row.name)

class OfflineDurationText : public ::testing::TestWithParam<DurationCase> {};

TEST_P(OfflineDurationText, RoundsDown)
{
    EXPECT_EQ(OfflineDeadline::formatOfflineDuration(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineDurationText, ::testing::ValuesIn(durationCases),
                         testing::caseName<DurationCase>);

// 23 hours give no suffix at all, since a full day has not passed.
TEST(OfflineDeadline, StatusSaysHowLongOnceADayHasPassed)
{
    EXPECT_EQ(OfflineDeadline::statusSuffix(offlineRunner("a", 23h), shownAt), "");
    EXPECT_EQ(OfflineDeadline::statusSuffix(offlineRunner("a", 11 * 24h), shownAt), " · offline 11 days");
    RunnerSnapshot running = offlineRunner("a", 11 * 24h);
    running.localState = LocalRunnerState::idle(); // a time left from before it started says nothing
    EXPECT_EQ(OfflineDeadline::statusSuffix(running, shownAt), "");
}

} // namespace
} // namespace corvane
