/*
 * Checks what is derived from runner snapshots: whether a runner is stuck, unregistered or
 * inactive, how urgent it is, and the order and menu bar status that result. Small helpers build a
 * snapshot in one state and others wrap it to add a problem, so a case reads as a combination such
 * as a dropped idle runner. Times are offsets from one fixed moment that is passed in as the
 * current time, so results do not depend on the clock. The name keys are tested on their own
 * because the sorting cases expect names to be ordered without regard to case.
 */
#include "state/MenuBarStatus.h"
#include "state/NameCollation.h"
#include "state/RunnerSnapshot.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// A fixed current time, so that a job age such as exactly two hours can be hit to the second.
const Date now = dateFromSecondsSince1970(1'700'000'000);

// Uses the name as ID too, which keeps snapshots with different names distinct.
RunnerSnapshot busy(std::string name, Date since)
{
    return RunnerSnapshot::stub(name, name, LocalRunnerState::busy(since), false);
}

RunnerSnapshot idle(std::string name, bool startedByHand = false)
{
    RunnerSnapshot snapshot = RunnerSnapshot::stub(name, name, LocalRunnerState::idle(), false);
    snapshot.startedByHand = startedByHand;
    return snapshot;
}

RunnerSnapshot offline(std::string name)
{
    return RunnerSnapshot::stub(name, name, LocalRunnerState::offline(), false);
}

// Sets an explicit false. An unset value means the registration is unknown and does not count as
// dropped.
RunnerSnapshot dropped(RunnerSnapshot snapshot)
{
    snapshot.isRegisteredOnGitHub = false;
    return snapshot;
}

RunnerSnapshot withIssue(RunnerSnapshot snapshot, DiscoveryIssue issue)
{
    snapshot.issue = issue;
    return snapshot;
}

RunnerSnapshot crashLooping(RunnerSnapshot snapshot)
{
    snapshot.crashLooping = true;
    return snapshot;
}

// Reduces snapshots to their names, so an order can be compared as a short list.
std::vector<std::string> names(const std::vector<RunnerSnapshot>& snapshots)
{
    std::vector<std::string> result;
    for (const auto& snapshot : snapshots)
        result.push_back(snapshot.name);
    return result;
}

// Spells out the whole snapshot, so a changed default in the stub shows up as a difference.
// Designated initializers must follow the order in which the fields are declared.
TEST(RunnerSnapshot, StubFillsThePlaceholderValues)
{
    RunnerSnapshot expected{
        .id = "r1",
        .name = "r1",
        .repoSlug = RepoSlug::make("owner", "repo"),
        .rootURL = "/tmp/r1",
        .localState = LocalRunnerState::idle(),
        .issue = std::nullopt,
        .startedByHand = false,
        .crashLooping = true,
        .cpuPercent = std::nullopt,
        .memoryBytes = 0,
        .processCount = 0,
        .cpuHistory = {},
        .diskUsage = std::nullopt,
        .diskUsageMeasuredAt = std::nullopt,
        .jobTitle = std::nullopt,
        .launchAgentLabel = std::nullopt,
        .workFolderName = "_work",
        .identity = std::nullopt,
        .isRegisteredOnGitHub = std::nullopt,
        .droppedAgoText = std::nullopt,
        .offlineSince = std::nullopt,
        .ephemeral = false,
    };
    // With no name given the ID serves as the name, and the last argument becomes the
    // crash-looping flag.
    EXPECT_EQ(RunnerSnapshot::stub("r1", std::nullopt, LocalRunnerState::idle(), true), expected);
    EXPECT_EQ(RunnerSnapshot::stub("r1", "mac-mini", LocalRunnerState::idle(), false).name, "mac-mini");
    // Two empty slugs would also compare equal above, so this makes sure that the placeholder
    // really is a repository.
    ASSERT_TRUE(expected.repoSlug.has_value());
}

// The limit is inclusive: a job of exactly two hours is stuck at a threshold of 2, one of 7199
// seconds is not. With a threshold of zero a job starting now is stuck, but one starting a second
// later is not. Runners without a job are not stuck even at zero.
TEST(RunnerSnapshot, IsStuck)
{
    struct Row { const char* label; LocalRunnerState state; double thresholdHours; bool expected; };
    for (const Row& row : std::initializer_list<Row>{
             {"exactly the threshold", LocalRunnerState::busy(now - hours(2)), 2, true},
             {"one second short", LocalRunnerState::busy(now - hours(2) + seconds(1)), 2, false},
             {"long past", LocalRunnerState::busy(now - hours(30)), 2, true},
             {"fractional threshold", LocalRunnerState::busy(now - seconds(1800)), 0.5, true},
             {"zero threshold, started now", LocalRunnerState::busy(now), 0, true},
             {"zero threshold, started before", LocalRunnerState::busy(now - seconds(1)), 0, true},
             {"zero threshold, starts later", LocalRunnerState::busy(now + seconds(1)), 0, false},
             {"idle", LocalRunnerState::idle(), 0, false},
             {"offline", LocalRunnerState::offline(), 0, false},
         }) {
        EXPECT_EQ(RunnerSnapshot::stub("r", std::nullopt, row.state, false).isStuck(now, row.thresholdHours), row.expected)
            << row.label;
    }
}

// Unregistered requires an explicit false; an unknown registration does not count. Inactive is
// independent of that: the idle and offline runners qualify, but a running job or a discovery
// issue rules it out.
TEST(RunnerSnapshot, UnregisteredAndInactive)
{
    struct Row { std::optional<bool> registered; LocalRunnerState state; std::optional<DiscoveryIssue> issue;
                 bool unregistered; bool inactive; };
    for (const Row& row : std::initializer_list<Row>{
             {false, LocalRunnerState::idle(), std::nullopt, true, true},
             {true, LocalRunnerState::offline(), std::nullopt, false, true},
             {std::nullopt, LocalRunnerState::idle(), std::nullopt, false, true},
             {std::nullopt, LocalRunnerState::busy(now), std::nullopt, false, false},
             {std::nullopt, LocalRunnerState::offline(), DiscoveryIssue::needsAccess, false, false},
         }) {
        RunnerSnapshot snapshot = RunnerSnapshot::stub("r", std::nullopt, row.state, false);
        snapshot.isRegisteredOnGitHub = row.registered;
        snapshot.issue = row.issue;
        EXPECT_EQ(snapshot.isUnregistered(), row.unregistered);
        EXPECT_EQ(snapshot.isInactive(), row.inactive);
    }
}

// Lower ranks are more urgent, and when several rules fit the lowest number wins: a runner that is
// dropped and crash looping has rank 0, not 1. An issue comes after a stuck job but before an
// ordinary busy one.
TEST(RunnerSnapshot, SeverityRankTakesTheFirstRuleThatApplies)
{
    struct Row { const char* label; RunnerSnapshot snapshot; int expected; };
    for (const Row& row : std::initializer_list<Row>{
             {"dropped", dropped(idle("a")), 0},
             {"dropped and crash looping", crashLooping(dropped(idle("a"))), 0},
             {"crash looping", crashLooping(offline("a")), 1},
             {"crash looping with an issue", crashLooping(withIssue(offline("a"), DiscoveryIssue::notConfigured)), 1},
             {"stuck", busy("a", now - hours(5)), 2},
             {"stuck with an issue", withIssue(busy("a", now - hours(5)), DiscoveryIssue::needsAccess), 2},
             {"issue", withIssue(idle("a"), DiscoveryIssue::folderMissing), 3},
             {"busy with an issue", withIssue(busy("a", now), DiscoveryIssue::notManageable), 3},
             {"busy", busy("a", now - hours(1)), 4},
             {"offline", offline("a"), 5},
             {"idle by hand", idle("a", true), 6},
             {"idle", idle("a"), 7},
             {"registration unknown ranks by the rest", idle("a", true), 6},
         }) {
        // The threshold is 4 hours, so the jobs of 5 hours above are stuck and the one of 1 hour
        // is merely busy.
        EXPECT_EQ(row.snapshot.severityRank(now, 4), row.expected) << row.label;
    }
}

// Rank comes first. Within a rank, busy runners go by the earlier job start and then by name, and
// the others by name without regard to case.
TEST(RunnerSnapshot, SortedWorstFirst)
{
    struct Row { const char* label; std::vector<RunnerSnapshot> input; std::vector<std::string> expected; };
    // The last row rules out a simple pairwise rule, job start when both are busy and name
    // otherwise. It would go in a circle: alpha before mid, mid before zeta, and zeta before alpha
    // because its job is older. Standard sorting needs a consistent order, so a mixed rank has to
    // be settled in another way.
    for (const Row& row : std::initializer_list<Row>{
             {"empty", {}, {}},
             {"by rank",
              {idle("idle"), offline("offline"), busy("busy", now - hours(1)), dropped(idle("dropped")),
               idle("byHand", true), withIssue(offline("issue"), DiscoveryIssue::notConfigured),
               busy("stuck", now - hours(9)), crashLooping(idle("looping"))},
              {"dropped", "looping", "stuck", "issue", "busy", "offline", "byHand", "idle"}},
             {"dropped by name ignoring case", {dropped(idle("zeta")), dropped(offline("Beta")), dropped(idle("alpha"))},
              {"alpha", "Beta", "zeta"}},
             {"stuck by job start", {busy("a", now - hours(5)), busy("b", now - hours(9))}, {"b", "a"}},
             {"busy by job start, then name",
              {busy("c", now - hours(1)), busy("B", now - hours(2)), busy("a", now - hours(2))}, {"a", "B", "c"}},
             {"idle by name", {idle("mac-mini-2"), idle("Mac-Mini-1"), idle("build")}, {"build", "Mac-Mini-1", "mac-mini-2"}},
             {"busy and idle mixed in one rank",
              {dropped(idle("bravo")), dropped(busy("charlie", now - hours(1))), dropped(busy("alpha", now - hours(3)))},
              {"alpha", "bravo", "charlie"}},
             {"busy start order kept within a mixed rank",
              {dropped(idle("mid")), dropped(busy("zeta", now - hours(3))), dropped(busy("alpha", now - hours(1)))},
              {"mid", "zeta", "alpha"}},
         }) {
        EXPECT_EQ(names(RunnerSnapshot::sortedWorstFirst(row.input, now, 4)), row.expected) << row.label;
    }
}

// The caller's list must keep its order, so the sorted runners come back as a separate list.
TEST(RunnerSnapshot, SortingLeavesTheInputAlone)
{
    std::vector<RunnerSnapshot> input{idle("b"), idle("a")};
    // Taken before the call, to have something to compare the input with afterwards.
    std::vector<RunnerSnapshot> copy = input;
    auto sorted = RunnerSnapshot::sortedWorstFirst(input, now, 4);
    EXPECT_EQ(input, copy);
    EXPECT_EQ(names(sorted), (std::vector<std::string>{"a", "b"}));
}

// Keys are compared instead of names: equal keys mean names that differ only in case, and the
// order of the keys is the order shown.
TEST(NameCollation, IgnoresCaseButNotLetters)
{
    using NameCollation::sortKey;
    EXPECT_EQ(sortKey("Build-Box"), sortKey("build-box"));
    // The bytes are É and é in UTF-8. The literals are split because C is a hexadecimal digit and
    // would otherwise be read as part of the escape before it.
    EXPECT_EQ(sortKey("\xC3\x89" "COLE"), sortKey("\xC3\xA9" "cole")); // no "I": Turkish tells I from i
    // An accent makes a different name, unlike a change of case.
    EXPECT_NE(sortKey("emile"), sortKey("\xC3\xA9mile"));
    EXPECT_LT(sortKey("alpha"), sortKey("Beta"));
    EXPECT_LT(sortKey("Beta"), sortKey("charlie"));
    // É has to sort among the names with e, between eli and fred. Comparing raw bytes would put it
    // after fred, since 0xC3 is greater than any ASCII letter.
    EXPECT_LT(sortKey("eli"), sortKey("\xC3\x89mile"));
    EXPECT_LT(sortKey("\xC3\x89mile"), sortKey("fred"));
    EXPECT_LT(sortKey(""), sortKey("a"));
}

// The expected pair is the number of busy runners and whether something needs attention. A stuck
// runner counts in both: jobs of 5 hours and of no time yet give 2 and true. Being offline or
// started by hand does not call for attention.
TEST(MenuBarStatus, CountsBusyRunnersAndAttention)
{
    struct Row { const char* label; std::vector<RunnerSnapshot> runners; MenuBarStatus expected; };
    for (const Row& row : std::initializer_list<Row>{
             {"empty", {}, {0, false}},
             {"idle by hand", {idle("a", true)}, {0, false}},
             {"not configured", {withIssue(offline("a"), DiscoveryIssue::notConfigured)}, {0, true}},
             {"dropped", {dropped(idle("a"))}, {0, true}},
             {"crash looping", {crashLooping(offline("a"))}, {0, true}},
             {"stuck counts as busy", {busy("a", now - hours(5)), busy("b", now)}, {2, true}},
             {"busy, offline and idle", {busy("a", now), offline("b"), idle("c")}, {1, false}},
         }) {
        EXPECT_EQ(MenuBarStatus(row.runners, now, 4), row.expected) << row.label;
    }
}

} // namespace
} // namespace corvane
