// The GitHub pass alone, over a scripted gh: what it asks, what it answers, and how the answers
// enter the caches.
#include "AsyncTest.h"
#include "FlowCollaborators.h"
#include "TableCases.h"

#include "model/flows/GitHubCacheMerge.h"
#include "model/flows/GitHubPassFlow.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;
using Call = ScriptedGitHubClient::Call;
using Status = coordinator::GitHubCheckStatus;

// A constant time passed into the pass, so that a test can compare the whole status, time
// included.
const Date at = dateFromSecondsSince1970(1'750'000'000);
const Date jobStart = at - std::chrono::minutes(5);

// A runner shown with its agent id remembered from discovery, as the pass and the merge see it.
struct Shown {
    std::vector<RunnerSnapshot> runners;
    CoordinatorCaches caches;

    // A copy: later additions move the list.
    RunnerSnapshot add(const RunnerSpec& spec, LocalRunnerState state = LocalRunnerState::idle())
    {
        RunnerSnapshot runner = RunnerSnapshot::stub("id-" + spec.name, spec.name, state, false);
        // A spec with an empty repository gives a runner without a slug.
        if (!spec.repo.empty())
            runner.repoSlug = FlowCollaborators::slugOf(spec.repo);
        // Stored under the snapshot's id, "id-" plus the name, which is also the key of the other
        // caches read here.
        caches.agentIDsByRunnerID[runner.id] = spec.agentID;
        return runners.emplace_back(std::move(runner));
    }
    // Three answers are possible: true for registered, false for dropped, and empty when GitHub
    // gave no usable answer.
    std::optional<bool> registration(const RunnerSpec& spec) const { return caches.registration("id-" + spec.name); }
    // Throws if no state was ever recorded for the runner, so a test that expects one fails
    // instead of reading a default.
    const GitHubRunnerState& state(const RunnerSpec& spec) const { return caches.gitHubStates.at("id-" + spec.name); }
};

class GitHubPassFlowTest : public ::testing::Test {
protected:
    // The pass over the shown runners, its answers merged as the coordinator merges them.
    flows::GitHubPassOutcome pass()
    {
        const flows::GitHubPassOutcome outcome = awaitTask(flows::gitHubPass(m.gitHub, shown.runners, at, reporting()));
        // A pass stopped at the sign-in check has nothing to merge, and the cached states must
        // survive it unchanged.
        if (outcome.asked)
            flows::mergeGitHubAnswers(shown.runners, outcome.answers, shown.caches);
        return outcome;
    }
    // Leaves out the sign-in check and the job titles, so tests can compare just the repositories
    // listed and their order.
    std::vector<Call> listCalls() const
    {
        std::vector<Call> lists;
        for (const Call& call : m.gitHub->calls())
            if (call.operation == "listRunners")
                lists.push_back(call);
        return lists;
    }
    static Call list(const std::string& repo) { return {"listRunners", FlowCollaborators::slugOf(repo)}; }
    // Records each announced repository; wanted until `wantedCalls` gh calls were made.
    flows::GitHubPassReporting reporting()
    {
        // The number of calls made so far is also the index of the next one, which lets a test
        // look up what was asked right after the announcement.
        return {[this](const RepoSlug& repository) { titlesAnnounced.push_back({repository, m.gitHub->calls().size()}); },
                [this] { return m.gitHub->calls().size() < wantedCalls; }};
    }

    FlowCollaborators m;
    Shown shown;
    // Each repository whose jobs were announced, with the number of gh calls made before it.
    std::vector<std::pair<RepoSlug, std::size_t>> titlesAnnounced;
    // Far above what these tests ask, so the pass counts as wanted throughout unless a test lowers
    // it. The sign-in check counts as a call too.
    std::size_t wantedCalls = 1000;
};

// The first two runners share octo/one, so a single list answers for both; the other two each have
// a repository of their own.
const RunnerSpec listed{"a-1", 21, "octo/one"};
const RunnerSpec listedTwin{"a-2", 24, "octo/one"};
const RunnerSpec second{"b-1", 22, "octo/two"};
const RunnerSpec third{"c-1", 23, "octo/three"};

TEST_F(GitHubPassFlowTest, ACompleteListRegistersWhomItNamesAndDropsWhomItDoesNot)
{
    shown.add(listed);
    shown.add(listedTwin);
    // The list leaves out a-2. Since it is complete, that absence is proof enough to call a-2
    // dropped.
    m.listOnGitHub(listed.repo, {FlowCollaborators::gitHubRunner(listed, {"self-hosted", "gpu"})});

    const auto outcome = pass();

    EXPECT_EQ(outcome.status, Status::ok(at));
    EXPECT_TRUE(outcome.asked);
    EXPECT_EQ(shown.registration(listed), true);
    EXPECT_EQ(shown.registration(listedTwin), false);
    EXPECT_EQ(shown.caches.labels.at("id-a-1"), (std::vector<std::string>{"self-hosted", "gpu"}));
}

TEST_F(GitHubPassFlowTest, AnIncompleteListLeavesTheRunnerUnknownNeverDropped)
{
    shown.add(listed);
    const GitHubError incomplete = GitHubError::other("Incomplete runner list from GitHub");
    // The client reports an incomplete list as an error, not as a shorter list, so a runner
    // missing from it cannot be mistaken for a dropped one.
    m.gitHub->setRunners(FlowCollaborators::slugOf(listed.repo), incomplete);

    const auto outcome = pass();

    EXPECT_EQ(outcome.status, Status::unknown(incomplete));
    EXPECT_EQ(shown.state(listed), GitHubRunnerState::unknown(incomplete));
    EXPECT_EQ(shown.registration(listed), std::nullopt);
}

TEST_F(GitHubPassFlowTest, PerRepositoryErrorsAreKeptApartAndTheFirstIsReported)
{
    shown.add(listed);
    shown.add(second);
    shown.add(third);
    m.gitHub->setRunners(FlowCollaborators::slugOf(listed.repo), GitHubError::networkError());
    m.gitHub->setRunners(FlowCollaborators::slugOf(second.repo), GitHubError::needsAdmin("octo/two"));
    m.listOnGitHub(third.repo, {FlowCollaborators::gitHubRunner(third)});

    const auto outcome = pass();

    // Neither a network error nor missing admin rights ends the pass: the repositories after them
    // are still asked, in the order their runners are shown.
    EXPECT_EQ(listCalls(), (std::vector<Call>{list(listed.repo), list(second.repo), list(third.repo)}));
    EXPECT_EQ(outcome.status, Status::unknown(GitHubError::networkError()));
    EXPECT_EQ(shown.state(listed), GitHubRunnerState::unknown(GitHubError::networkError()));
    EXPECT_EQ(shown.state(second), GitHubRunnerState::unknown(GitHubError::needsAdmin("octo/two")));
    EXPECT_EQ(shown.registration(third), true);
}

TEST_F(GitHubPassFlowTest, ARateLimitEndsTheQueriesAndWhatWasNotAskedKeepsItsEntries)
{
    shown.add(listed);
    shown.add(second);
    shown.add(third);
    // Put there beforehand to tell "not asked" from "asked and failed": only the former leaves the
    // entry alone.
    shown.caches.gitHubStates.insert_or_assign("id-c-1", GitHubRunnerState::registered(true, false, {"kept"}));
    m.gitHub->setRunners(FlowCollaborators::slugOf(second.repo), GitHubError::rateLimited());

    const auto outcome = pass();

    EXPECT_EQ(listCalls(), (std::vector<Call>{list(listed.repo), list(second.repo)}));
    // The repository that hit the limit has an answer too, namely its error; the third has none.
    EXPECT_EQ(outcome.answers.size(), 2u);
    EXPECT_EQ(outcome.status, Status::unknown(GitHubError::rateLimited()));
    // No runners were scripted for octo/one, so its list comes back without a-1 and the runner
    // counts as dropped. The answers gathered before the limit are still merged.
    EXPECT_EQ(shown.registration(listed), false);
    EXPECT_EQ(shown.registration(second), std::nullopt);
    EXPECT_EQ(shown.state(third), GitHubRunnerState::registered(true, false, {"kept"}));
}

struct SignInRow {
    const char* name;
    std::optional<GitHubError> signIn;
    Status status;
    bool asked;
};
CORVANE_TABLE_CASE_PRINTS(SignInRow, row.name)

class GitHubPassSignInTest : public GitHubPassFlowTest, public ::testing::WithParamInterface<SignInRow> {};

TEST_P(GitHubPassSignInTest, OnlyAMissingOrSignedOutGhStopsThePassBeforeAnyQuery)
{
    const SignInRow& row = GetParam();
    shown.add(listed);
    // Starts out as registered, the opposite of what the query will find. The list does not name
    // a-1, so false afterwards means the pass asked, and true means it left the cache alone.
    shown.caches.gitHubStates.insert_or_assign("id-a-1", GitHubRunnerState::registered(true, false, {}));
    m.gitHub->setAuthStatus(row.signIn);

    const auto outcome = pass();

    EXPECT_EQ(outcome.status, row.status);
    EXPECT_EQ(outcome.asked, row.asked);
    EXPECT_EQ(listCalls().size(), row.asked ? 1u : 0u);
    EXPECT_EQ(shown.registration(listed), row.asked ? std::optional(false) : std::optional(true));
}

// Missing admin rights at sign-in do not stop the pass or show in its status, because each
// repository's own query decides about them.
INSTANTIATE_TEST_SUITE_P(
    All, GitHubPassSignInTest,
    ::testing::Values(SignInRow{"signedIn", std::nullopt, Status::ok(at), true},
                      SignInRow{"ghMissing", GitHubError::ghNotInstalled(), Status::unknown(GitHubError::ghNotInstalled()),
                                false},
                      SignInRow{"signedOut", GitHubError::signedOut(), Status::unknown(GitHubError::signedOut()), false},
                      SignInRow{"needsAdminLeftToTheQueries", GitHubError::needsAdmin("github.com"), Status::ok(at),
                                true}),
    [](const ::testing::TestParamInfo<SignInRow>& row) { return std::string(row.param.name); });

TEST_F(GitHubPassFlowTest, ASignedOutHostIsNotAskedWhileTheOthersAre)
{
    const RunnerSpec enterprise{"e-1", 41, "ghe.example.com/corp/app"};
    shown.add(listed);
    shown.add(enterprise);
    // Only this host is signed out; github.com keeps its normal answer.
    m.gitHub->setAuthStatus("ghe.example.com", GitHubError::signedOut("ghe.example.com"));

    const auto outcome = pass();

    // Sign-in is checked per host and before the lists, in the order the hosts first appear among
    // the runners.
    EXPECT_EQ(m.gitHub->signInHosts(), (std::vector<std::string>{"github.com", "ghe.example.com"}));
    EXPECT_EQ(listCalls(), std::vector<Call>{list(listed.repo)});
    // One signed-out host is enough for the pass to report a problem, though the other host's
    // answers are merged as usual.
    EXPECT_EQ(outcome.status, Status::unknown(GitHubError::signedOut("ghe.example.com")));
    EXPECT_EQ(shown.registration(listed), false);
    // Not asked means not known, so the runner must not appear as dropped.
    EXPECT_EQ(shown.registration(enterprise), std::nullopt);
}

TEST_F(GitHubPassFlowTest, JobsAreAskedOnlyWhereARunnerIsBusyAndTheirTitlesMerged)
{
    const RunnerSpec busy{"busy-1", 12, "octo/app"};
    const RunnerSpec idle{"idle-1", 13, "octo/quiet"};
    shown.add(busy, LocalRunnerState::busy(jobStart));
    shown.add(idle);
    m.listOnGitHub(busy.repo, {FlowCollaborators::gitHubRunner(busy, {"self-hosted"}, true)});
    // Titles are keyed by agent id: 12 is the busy runner, while 99 belongs to no runner shown.
    m.gitHub->setJobTitles(FlowCollaborators::slugOf(busy.repo), {{12, "PR #42 · build"}, {99, "other"}});
    // Would appear among the calls if the repository of an idle runner were asked for its jobs.
    m.gitHub->setJobTitles(FlowCollaborators::slugOf(idle.repo), {{13, "never asked"}});

    const auto outcome = pass();

    const RepoSlug busyRepository = FlowCollaborators::slugOf(busy.repo);
    ASSERT_EQ(titlesAnnounced.size(), 1u);
    EXPECT_EQ(titlesAnnounced[0].first, busyRepository);
    // The recorded count serves as an index here: the call at that place must be the title query
    // for the same repository.
    EXPECT_EQ(m.gitHub->calls().at(titlesAnnounced[0].second), (Call{"jobTitles", busyRepository}))
        << "announced right before it is asked";
    EXPECT_EQ(std::count(m.gitHub->calls().begin(), m.gitHub->calls().end(), Call{"jobTitles", busyRepository}), 1);
    EXPECT_EQ(shown.caches.jobTitles, (std::unordered_map<std::string, std::string>{{"id-busy-1", "PR #42 · build"}}));
    // The answer keeps both titles as they came. It is the merge that drops the one for 99, which
    // is why the cache above holds a single entry.
    EXPECT_EQ(outcome.answers.at(0).jobTitles.size(), 2u);
}

TEST_F(GitHubPassFlowTest, NothingMoreIsAskedOnceWhoeverAskedHasGoneAway)
{
    const RunnerSpec busy{"busy-1", 12, "octo/app"};
    shown.add(busy, LocalRunnerState::busy(jobStart));
    shown.add(second);
    wantedCalls = 2; // gone once the sign-in check and the first list are answered

    const auto outcome = pass();

    // The two allowed calls are used up by the sign-in check and the list for octo/app. Neither
    // the busy runner's titles nor the list for octo/two may follow.
    EXPECT_EQ(m.gitHub->calls(), (std::vector<Call>{{"authStatus", std::nullopt}, list(busy.repo)}));
    EXPECT_TRUE(titlesAnnounced.empty());
    // What was answered before the caller left is kept.
    EXPECT_EQ(outcome.answers.size(), 1u);
}

// --- The merge over values alone.

TEST(GitHubCacheMerge, EmptyLabelsAndMissingTitlesKeepWhatWasRemembered)
{
    Shown shown;
    const RunnerSnapshot runner = shown.add(listed, LocalRunnerState::busy(jobStart));
    shown.caches.labels[runner.id] = {"self-hosted", "gpu"};
    shown.caches.jobTitles[runner.id] = "CI / build";

    // The answer names the runner but has no labels and no titles. Both gaps must leave the
    // remembered values alone, while the registration is still updated.
    flows::mergeGitHubAnswers(shown.runners,
                              {{*runner.repoSlug, std::vector{FlowCollaborators::gitHubRunner(listed, {})}, {}}},
                              shown.caches);

    EXPECT_EQ(shown.caches.labels.at(runner.id), (std::vector<std::string>{"self-hosted", "gpu"}));
    EXPECT_EQ(shown.caches.jobTitles.at(runner.id), "CI / build");
    EXPECT_EQ(shown.registration(listed), true);
}

TEST(GitHubCacheMerge, ARunnerIsFoundByNameWhenItsAgentIDChanged)
{
    Shown shown;
    const RunnerSnapshot runner = shown.add(listed);
    GitHubRunner reRegistered = FlowCollaborators::gitHubRunner(listed);
    // The cache remembers 21 for this runner, so matching by id fails and only the name a-1 is
    // left to find it. Without that second attempt the runner would count as dropped.
    reRegistered.id = 999;

    flows::mergeGitHubAnswers(shown.runners, {{*runner.repoSlug, std::vector{reRegistered}, {}}}, shown.caches);

    EXPECT_EQ(shown.registration(listed), true);
}

TEST(GitHubCacheMerge, TheShownRunnersTakeTheCachedTitlesAndRegistrations)
{
    Shown shown;
    shown.add(listed);
    shown.add(second);
    shown.caches.jobTitles["id-a-1"] = "CI / build";
    shown.caches.gitHubStates.insert_or_assign("id-a-1", GitHubRunnerState::unregistered());
    // An unknown state becomes an empty registration on the snapshot, whereas the unregistered one
    // above becomes false.
    shown.caches.gitHubStates.insert_or_assign("id-b-1", GitHubRunnerState::unknown(GitHubError::networkError()));

    const auto merged = flows::withGitHubCaches(shown.runners, shown.caches);

    EXPECT_EQ(merged.at(0).jobTitle, "CI / build");
    EXPECT_EQ(merged.at(0).isRegisteredOnGitHub, false);
    EXPECT_EQ(merged.at(1).jobTitle, std::nullopt);
    EXPECT_EQ(merged.at(1).isRegisteredOnGitHub, std::nullopt) << "not knowing is not unregistered";
}

TEST(GitHubCacheMerge, AJobIsAskedAboutOnceAndOnlyWhileItShowsNoTitle)
{
    Shown shown;
    const RunnerSpec titled{"t-1", 31, "octo/titled"};
    const RunnerSnapshot busy = shown.add(listed, LocalRunnerState::busy(jobStart));
    shown.add(listedTwin, LocalRunnerState::busy(jobStart));
    shown.add(second);
    // This runner is busy too, but it gets a title on the next line, so its repository needs no
    // query.
    shown.add(titled, LocalRunnerState::busy(jobStart));
    shown.runners.back().jobTitle = "CI / test";

    // Two busy runners without a title share octo/one, yet it is listed once. octo/two is absent
    // because its runner is idle.
    EXPECT_EQ(flows::repositoriesWithNewJobs(shown.runners, shown.caches), std::vector<RepoSlug>{*busy.repoSlug});
    // Notes the jobs as asked whether or not a title was found, so a job GitHub has no title for
    // is not asked about again at each refresh.
    flows::noteTitlesAsked(shown.runners, *busy.repoSlug, shown.caches);
    EXPECT_TRUE(flows::repositoriesWithNewJobs(shown.runners, shown.caches).empty());

    // The next job of the same runner is a new one.
    shown.runners.at(0).localState = LocalRunnerState::busy(at);
    // The start time tells jobs apart: it moved from jobStart to `at`, so the earlier note no
    // longer covers this runner. Its twin still has the old job and does not add the repository a
    // second time.
    EXPECT_EQ(flows::repositoriesWithNewJobs(shown.runners, shown.caches), std::vector<RepoSlug>{*busy.repoSlug});
}

TEST_F(GitHubPassFlowTest, TheLightRefreshsRequestAnnouncesEachRepositoryBeforeAskingIt)
{
    const RepoSlug one = FlowCollaborators::slugOf(listed.repo);
    const RepoSlug two = FlowCollaborators::slugOf(second.repo);
    m.gitHub->setJobTitles(two, {{22, "CI / deploy"}});

    const auto answers = awaitTask(flows::askJobTitles(m.gitHub, {one, two}, reporting()));

    // The counts 0 and 1 show that no sign-in check comes first and that the second announcement
    // waits until the first repository has been asked.
    EXPECT_EQ(titlesAnnounced, (std::vector<std::pair<RepoSlug, std::size_t>>{{one, 0}, {two, 1}}));
    // A repository without titles still gets its entry, with an empty map, so the caller can tell
    // that it was asked.
    EXPECT_EQ(answers, (std::vector<std::pair<RepoSlug, JobTitles>>{{one, {}}, {two, {{22, "CI / deploy"}}}}));
}

} // namespace
} // namespace corvane
