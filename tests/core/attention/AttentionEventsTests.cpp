/*
 * Replays series of refreshes through AttentionEvents::next and checks which notices each one
 * raises. A Picture describes one refresh; the table test turns it into a runner list, a GitHub
 * check and a time, and passes the memory returned by one step on to the next. That memory is all
 * that links the steps, so the order of the pictures matters. In the cases a trouble is news when
 * it begins after the first picture, except for the offline warning, which is given on the first
 * picture too. A separate test covers two runners with the same name.
 */
#include "attention/AttentionEvents.h"

#include "TableCases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <string>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {
namespace {

using Kind = AttentionNotice::Kind;
using namespace std::chrono_literals;

// 2026-03-01 09:30 UTC. The table below reads this value while it is being initialised, so it has
// to stay defined above it in this file.
const Date testNow = dateFromSecondsSince1970(1772357400.0);

// What the machine looks like at one refresh: the one runner (absent: out of sight) and GitHub.
struct Picture {
    // Changes the idle, registered runner that runnerIn starts from. It may be empty, which leaves
    // that runner as it is.
    std::function<void(RunnerSnapshot&)> shape;
    AttentionEvents::GitHubCheck gitHub{true, std::nullopt}; // answered
    bool runnerInSight = true;
    std::chrono::seconds later{0}; // how long after the first picture this one is taken
};

// Builds the runner afresh for each picture, so nothing carries over from the picture before
// except through the memory.
RunnerSnapshot runnerIn(const Picture& picture)
{
    RunnerSnapshot runner = RunnerSnapshot::stub("7:42", "web-idle", LocalRunnerState::idle(), false);
    runner.isRegisteredOnGitHub = true;
    if (picture.shape)
        picture.shape(runner);
    return runner;
}

void registered(RunnerSnapshot& r) { r.isRegisteredOnGitHub = true; }
void dropped(RunnerSnapshot& r) { r.isRegisteredOnGitHub = false; }
// An empty value means that GitHub gave no answer about this runner, which is neither registered
// nor dropped.
void gitHubCannotSay(RunnerSnapshot& r) { r.isRegisteredOnGitHub.reset(); }
void crashing(RunnerSnapshot& r) { r.crashLooping = true; }
// Does nothing, because runnerIn already starts from an idle runner; it lets the table name that
// state.
void idle(RunnerSnapshot&) {}
// Takes the start of the job as a point in time, not as an age. Pictures with the same start
// therefore show the same job growing older, and a new start means another job.
std::function<void(RunnerSnapshot&)> busySince(Date since)
{
    return [since](RunnerSnapshot& r) { r.localState = LocalRunnerState::busy(since); };
}
// Counts back from testNow and not from the time of the picture, so a picture that also sets later
// would have a longer time offline than the argument says.
std::function<void(RunnerSnapshot&)> offlineFor(std::chrono::seconds elapsed, bool ephemeral = false)
{
    return [elapsed, ephemeral](RunnerSnapshot& r) {
        r.localState = LocalRunnerState::offline();
        r.offlineSince = testNow - elapsed;
        r.ephemeral = ephemeral;
    };
}
AttentionEvents::GitHubCheck failed(GitHubError error) { return {false, std::move(error)}; }

// Stays in hours, which convert to seconds without loss, so sums such as 10 * day + 1s are exact.
constexpr auto day = 24h;

// Both lists need the same length; an empty inner list means that the picture raises no notice.
struct EpisodeCase {
    const char* name;
    std::vector<Picture> pictures;
    std::vector<std::vector<Kind>> expected; // per picture
};

// The stuck job cases rest on the threshold of 2.0 hours that the test passes in. A job begun at
// testNow - 1h is 1 hour old in the first picture and exactly 2 hours old in the second, one hour
// later, where it is announced, so reaching the threshold is enough. The offline limits work the
// other way: exactly ten days, or twenty hours for an ephemeral runner, is still quiet, and one
// second more is not.
const EpisodeCase episodeCases[] = {
    {"dropped is announced once per episode",
     {{registered}, {dropped}, {dropped}, {registered}, {dropped}},
     {{}, {Kind::droppedByGitHub}, {}, {}, {Kind::droppedByGitHub}}},
    {"dropped already when first seen is not news", {{dropped}, {dropped}}, {{}, {}}},
    {"the first answer GitHub gives is not news", {{gitHubCannotSay}, {dropped}}, {{}, {}}},
    {"GitHub not knowing for a while keeps the episode",
     {{registered}, {dropped}, {gitHubCannotSay}, {dropped}},
     {{}, {Kind::droppedByGitHub}, {}, {}}},
    {"a runner out of sight for a while keeps its episode",
     {{registered}, {dropped}, {dropped, {true, std::nullopt}, false}, {dropped}},
     {{}, {Kind::droppedByGitHub}, {}, {}}},
    {"a crash loop is announced when it starts",
     {{idle}, {crashing}, {crashing}, {idle}, {crashing}},
     {{}, {Kind::crashLooping}, {}, {}, {Kind::crashLooping}}},
    {"a crash loop already at start is not news", {{crashing}, {crashing}}, {{}, {}}},
    {"a job is announced once when it passes the threshold, another job again",
     {{busySince(testNow - 1h)},
      {busySince(testNow - 1h), {}, true, 1h},
      {busySince(testNow - 1h), {}, true, 2h},
      {busySince(testNow + 2h), {}, true, 4h}},
     {{}, {Kind::stuckJob}, {}, {Kind::stuckJob}}},
    {"a job stuck already at start is not news", {{busySince(testNow - 3h)}, {busySince(testNow - 3h), {}, true, 1min}}, {{}, {}}},
    {"the offline warning is given at start too, once",
     {{offlineFor(11 * day)}, {offlineFor(11 * day)}},
     {{Kind::offlineTooLong}, {}}},
    {"the offline warning comes again after the runner ran",
     {{offlineFor(11 * day)}, {idle}, {offlineFor(12 * day)}},
     {{Kind::offlineTooLong}, {}, {Kind::offlineTooLong}}},
    {"offline exactly ten days is not yet warned, a second more is",
     {{offlineFor(10 * day)}, {offlineFor(10 * day + 1s)}},
     {{}, {Kind::offlineTooLong}}},
    {"an ephemeral runner is warned after twenty hours",
     {{offlineFor(20h, true)}, {offlineFor(20h + 1s, true)}},
     {{}, {Kind::offlineTooLong}}},
    {"offline without a known time is never warned", {{[](RunnerSnapshot& r) {
         // offlineSince is left unset, so there is no time offline to compare with the limit.
         r.localState = LocalRunnerState::offline();
     }}},
     {{}}},
    {"GitHub access lost is announced once until it comes back",
     {{idle},
      {idle, failed(GitHubError::signedOut())},
      {idle, failed(GitHubError::signedOut())},
      {idle, failed(GitHubError::networkError())},
      {idle},
      {idle, failed(GitHubError::needsAdmin("octo-org/web-app"))}},
     {{}, {Kind::gitHubAccessLost}, {}, {}, {}, {Kind::gitHubAccessLost}}},
    {"gh missing is access lost", {{idle}, {idle, failed(GitHubError::ghNotInstalled())}}, {{}, {Kind::gitHubAccessLost}}},
    {"GitHub access lost already at start is not news",
     {{idle, failed(GitHubError::signedOut())}, {idle, failed(GitHubError::signedOut())}},
     {{}, {}}},
    {"the network or the rate limit is not access lost",
     {{idle}, {idle, failed(GitHubError::networkError())}, {idle, failed(GitHubError::rateLimited())}},
     {{}, {}, {}}},
};

CORVANE_TABLE_CASE_PRINTS(EpisodeCase, row.name)

class AttentionEpisodes : public ::testing::TestWithParam<EpisodeCase> {};

TEST_P(AttentionEpisodes, AnnouncesEachEventOncePerEpisode)
{
    const EpisodeCase& c = GetParam();
    // Has to stop the test on a mismatch, because the loop reads expected at each index of
    // pictures.
    ASSERT_EQ(c.pictures.size(), c.expected.size());
    // An empty memory stands for a fresh start, which is why a trouble in the first picture counts
    // as there already.
    AttentionEvents::Memory memory;
    for (std::size_t i = 0; i < c.pictures.size(); ++i) {
        std::vector<RunnerSnapshot> runners;
        // A runner out of sight is missing from the list, while the GitHub check still takes
        // place.
        if (c.pictures[i].runnerInSight)
            runners.push_back(runnerIn(c.pictures[i]));
        const Date now = testNow + c.pictures[i].later;
        auto step = AttentionEvents::next(memory, {runners, c.pictures[i].gitHub, now, 2.0});
        std::vector<Kind> kinds;
        for (const AttentionNotice& notice : step.notices)
            kinds.push_back(notice.kind);
        EXPECT_EQ(kinds, c.expected[i]) << "at picture " << i;
        memory = std::move(step.memory);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AttentionEpisodes, ::testing::ValuesIn(episodeCases),
                         testing::caseName<EpisodeCase>);

TEST(AttentionEvents, DecidesByRunnerIdentityNotByName)
{
    RunnerSnapshot first = runnerIn({registered});
    RunnerSnapshot second = first;
    second.id = "7:43"; // the same name in another folder
    std::vector<RunnerSnapshot> both{first, second};
    // The first step only records that both runners are registered. Without it the drop that
    // follows would be a first sighting and raise nothing.
    auto step = AttentionEvents::next({}, {both, {true, std::nullopt}, testNow, 2.0});
    both[1].isRegisteredOnGitHub = false;
    step = AttentionEvents::next(step.memory, {both, {true, std::nullopt}, testNow, 2.0});
    ASSERT_EQ(step.notices.size(), 1u);
    EXPECT_EQ(step.notices[0].runnerID, "7:43");
}

} // namespace
} // namespace corvane
