/*
 * Checks the pass that asks GitHub about the runners: the sign-in check, the list query for a
 * repository and the job titles for busy runners. The scripted client records its calls, so the
 * tests can compare which queries were made and in what order, and the coordinator's caches show
 * what a failed or skipped query leaves in place. Several tests first refresh to a known good
 * state, then change the scripted answers and recheck. A table covers the texts shown for a
 * status, and the last tests cover the state at the start and the result banner.
 */
#include "CoordinatorHarness.h"
#include "TableCases.h"
#include "model/CoordinatorCaches.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

using namespace testing;
using Call = ScriptedGitHubClient::Call;
using Status = PopoverViewModel::GitHubCheckStatus;

// Three repositories on one host, so a pass makes one sign-in check and a separate list query for
// each runner. That lets a test see where a pass stopped.
const RunnerSpec first{"a-1", 21, "octo/one"};
const RunnerSpec second{"b-1", 22, "octo/two"};
const RunnerSpec third{"c-1", 23, "octo/three"};

class GitHubPassTest : public ::testing::Test {
protected:
    PopoverViewModel& vm() { return h.viewModel(); }

    // All three runners known to GitHub, then the calls forgotten.
    void startRegistered()
    {
        // The expected call lists below rely on the repositories being asked in this order, which
        // is also the order of the runners' names.
        for (const RunnerSpec& spec : {first, second, third}) {
            h.addRunner(spec);
            h.listOnGitHub(spec.repo, {CoordinatorHarness::gitHubRunner(spec)});
        }
        h.fullRefresh();
        // Without this, the calls of the refresh would stand in front of those of the pass under
        // test and break the exact comparisons.
        h.gitHub->clearCalls();
    }

    // Expected entries for the client's call record, built from the same slug that scripts the
    // answers.
    static Call list(const std::string& repo) { return {"listRunners", CoordinatorHarness::slugOf(repo)}; }
    static Call titles(const std::string& repo) { return {"jobTitles", CoordinatorHarness::slugOf(repo)}; }

    CoordinatorHarness h;
};

TEST_F(GitHubPassTest, RunnersWithoutARepositoryEndThePassAtOnceWithoutTouchingACache)
{
    h.addRunner({"org-1", 31, ""}); // an organisation runner has no repository slug
    h.fullRefresh();

    // The pass ends as a success because no query failed. The status carries the time of the
    // check, which equals the harness clock because running a task does not move it.
    EXPECT_EQ(vm().gitHubCheckStatus(), Status::ok(h.clock));
    EXPECT_EQ(h.gitHub->calls(), (std::vector<Call>{{"authStatus", std::nullopt}}));
    EXPECT_TRUE(vm().caches().gitHubStates.empty());
    EXPECT_EQ(vm().gitHubFooterText(), "GitHub: Connected");
}

TEST_F(GitHubPassTest, AMissingOrSignedOutGhStopsThePassAndKeepsTheCaches)
{
    startRegistered();
    // A copy, so that it can be compared after the cache has been through two failed passes.
    const auto states = vm().caches().gitHubStates;
    for (const GitHubError& error : {GitHubError::ghNotInstalled(), GitHubError::signedOut()}) {
        h.gitHub->setAuthStatus(error);
        h.gitHub->clearCalls();
        h.run(vm().recheckGitHub());

        EXPECT_EQ(vm().gitHubCheckStatus(), Status::unknown(error));
        // The sign-in check is the only call: an error of either kind ends the pass before a
        // repository is asked.
        EXPECT_EQ(h.gitHub->calls(), (std::vector<Call>{{"authStatus", std::nullopt}}));
        EXPECT_EQ(vm().caches().gitHubStates, states);
    }
}

TEST_F(GitHubPassTest, EachHostIsSignedInToOnceAndASignedOutHostIsNotAsked)
{
    const RunnerSpec enterprise{"e-1", 41, "ghe.example.com/corp/app"};
    const RunnerSpec enterpriseTwin{"e-2", 42, "ghe.example.com/corp/app"};
    for (const RunnerSpec& spec : {first, enterprise, enterpriseTwin, second})
        h.addRunner(spec);
    h.listOnGitHub(first.repo, {CoordinatorHarness::gitHubRunner(first)});
    h.listOnGitHub(second.repo, {CoordinatorHarness::gitHubRunner(second)});
    h.listOnGitHub(enterprise.repo,
                   {CoordinatorHarness::gitHubRunner(enterprise), CoordinatorHarness::gitHubRunner(enterpriseTwin)});
    h.fullRefresh();
    // Four runners in three repositories, but only two hosts: github.com and ghe.example.com. The
    // sign-in is checked per host, not per repository or runner.
    EXPECT_EQ(h.gitHub->signInHosts().size(), 2u);
    EXPECT_EQ(h.snapshot(enterprise.name).isRegisteredOnGitHub, true);
    EXPECT_EQ(vm().gitHubCheckStatus(), Status::ok(h.clock));

    h.gitHub->setAuthStatus("ghe.example.com", GitHubError::signedOut("ghe.example.com"));
    // The list is emptied so that asking the enterprise host would turn its runners to
    // unregistered. That e-1 stays registered proves that the query was left out.
    h.listOnGitHub(enterprise.repo, {});
    h.listOnGitHub(first.repo, {});
    h.gitHub->clearCalls();
    h.run(vm().recheckGitHub());

    // One signed-out host is enough to make the overall status unknown, even though the other host
    // answered.
    EXPECT_EQ(vm().gitHubCheckStatus(), Status::unknown(GitHubError::signedOut("ghe.example.com")));
    EXPECT_EQ(vm().gitHubSetupCommand(), "gh auth login --hostname ghe.example.com");
    EXPECT_EQ(h.snapshot(enterprise.name).isRegisteredOnGitHub, true) << "not asked: kept";
    EXPECT_EQ(h.snapshot(first.name).isRegisteredOnGitHub, false) << "github.com was still asked";
    EXPECT_EQ(std::count(h.gitHub->calls().begin(), h.gitHub->calls().end(), list(enterprise.repo)), 0);
}

TEST_F(GitHubPassTest, OtherSignInCheckFailuresAreLeftToTheRepositoryQueries)
{
    h.addRunner(first);
    h.listOnGitHub(first.repo, {CoordinatorHarness::gitHubRunner(first)});
    // Only a missing gh or a signed-out account stops the queries. This error from the sign-in
    // check is passed over, and the list query that succeeds afterwards decides the status.
    h.gitHub->setAuthStatus(GitHubError::needsAdmin("github.com"));

    h.fullRefresh();

    EXPECT_EQ(vm().gitHubCheckStatus(), Status::ok(h.clock));
    EXPECT_EQ(h.snapshot(first.name).isRegisteredOnGitHub, true);
}

TEST_F(GitHubPassTest, ARateLimitStopsTheQueriesAndTheRepositoriesNotAskedKeepTheirStates)
{
    startRegistered();
    h.listOnGitHub(first.repo, {});
    h.gitHub->setRunners(CoordinatorHarness::slugOf(second.repo), GitHubError::rateLimited());
    // Would make c-1 unregistered if it were asked; the limit hit at the second repository
    // prevents that.
    h.listOnGitHub(third.repo, {});

    h.run(vm().recheckGitHub());

    EXPECT_EQ(h.gitHub->calls(), (std::vector<Call>{{"authStatus", std::nullopt}, list(first.repo), list(second.repo)}));
    // The three outcomes differ: a-1 was answered and is not listed (false), b-1's query failed
    // (no value), and c-1 was not asked and keeps its earlier true.
    EXPECT_EQ(h.snapshot(first.name).isRegisteredOnGitHub, false);
    EXPECT_EQ(h.snapshot(second.name).isRegisteredOnGitHub, std::nullopt);
    EXPECT_EQ(h.snapshot(third.name).isRegisteredOnGitHub, true);
    EXPECT_EQ(vm().gitHubCheckStatus(), Status::unknown(GitHubError::rateLimited()));
    EXPECT_EQ(vm().gitHubBannerActionTitle(), "Retry");
    // a-1 is missing from GitHub's list, yet a pass cut short by an error does not present it as
    // unregistered.
    EXPECT_TRUE(vm().unregisteredRunners().empty());
}

TEST_F(GitHubPassTest, QueriesGoOnAfterANetworkErrorAndTheFirstErrorIsReported)
{
    startRegistered();
    h.gitHub->setRunners(CoordinatorHarness::slugOf(first.repo), GitHubError::networkError());
    h.gitHub->setRunners(CoordinatorHarness::slugOf(second.repo), GitHubError::needsAdmin("octo/two"));

    h.run(vm().recheckGitHub());

    // The third repository is asked although the two before it failed; only some errors, such as
    // the rate limit, stop the pass.
    EXPECT_EQ(h.gitHub->calls(), (std::vector<Call>{{"authStatus", std::nullopt}, list(first.repo),
                                                    list(second.repo), list(third.repo)}));
    EXPECT_EQ(vm().gitHubCheckStatus(), Status::unknown(GitHubError::networkError()));
    EXPECT_EQ(vm().gitHubBannerTitle(), "GitHub unreachable");
    // The overall status shows the network error that came first, while b-1's own entry keeps the
    // error its repository gave.
    EXPECT_EQ(vm().caches().gitHubStates.at(h.snapshot(second.name).id),
              GitHubRunnerState::unknown(GitHubError::needsAdmin("octo/two")));
}

TEST_F(GitHubPassTest, JobTitlesAreAskedOnlyForRepositoriesWithABusyRunnerAndAMissingTitleKeepsTheOldOne)
{
    const RunnerSpec busy{"busy-1", 12, "octo/app"};
    h.addRunner(busy);
    h.addRunner({"idle-1", 13, "octo/quiet"});
    // A worker under the listener is what makes the runner busy. idle-1 has no processes, so its
    // repository must not be asked for titles.
    h.processes->setProcesses({CoordinatorHarness::listener(busy.name, 201), h.worker(busy.name, 202, 201)});
    // Titles are matched by the runner's id on GitHub: 12 is busy-1's, and 99 belongs to none of
    // the runners here.
    h.gitHub->setJobTitles(CoordinatorHarness::slugOf(busy.repo), {{12, "PR #42 · build (macos-14)"}, {99, "other"}});

    h.fullRefresh();
    EXPECT_EQ(h.snapshot(busy.name).jobTitle, "PR #42 · build (macos-14)");
    const auto& calls = h.gitHub->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), titles(busy.repo)), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), titles("octo/quiet")), 0);

    // The job still runs but GitHub gives no title for it, so the one known before stays.
    h.gitHub->setJobTitles(CoordinatorHarness::slugOf(busy.repo), {});
    h.fullRefresh();
    EXPECT_EQ(h.snapshot(busy.name).jobTitle, "PR #42 · build (macos-14)");
}

TEST_F(GitHubPassTest, AJobTheLightRefreshSeesStartIsAskedAboutOnceAtOnce)
{
    const RunnerSpec runner{"mac-1", 14, "octo/app"};
    h.addRunner(runner);
    h.listOnGitHub(runner.repo, {CoordinatorHarness::gitHubRunner(runner)});
    h.processes->setProcesses({CoordinatorHarness::listener(runner.name, 201)});
    h.fullRefresh();
    h.gitHub->clearCalls();

    // The worker appears after the full refresh, so the light refresh is the first to see the job
    // start.
    h.processes->setProcesses({CoordinatorHarness::listener(runner.name, 201), h.worker(runner.name, 202, 201)});
    h.gitHub->setJobTitles(CoordinatorHarness::slugOf(runner.repo), {{14, "CI / build"}});
    h.advance(5);
    h.run(vm().lightRefresh());
    EXPECT_EQ(h.snapshot(runner.name).jobTitle, "CI / build");
    // Just the titles are asked for: a light refresh makes no sign-in check and no list query
    // here.
    EXPECT_EQ(h.gitHub->calls(), std::vector<Call>{titles(runner.repo)});

    // Later light refreshes do not ask again.
    h.gitHub->setJobTitles(CoordinatorHarness::slugOf(runner.repo), {});
    h.advance(5);
    h.run(vm().lightRefresh());
    // One call is still the first one. The runner stayed busy, so no new job start was seen.
    EXPECT_EQ(h.gitHub->calls().size(), 1u);
}

TEST_F(GitHubPassTest, LabelsAreRememberedOnlyWhenGitHubReportsSome)
{
    h.addRunner(first);
    h.listOnGitHub(first.repo, {CoordinatorHarness::gitHubRunner(first, {"self-hosted", "gpu"})});
    h.fullRefresh();
    const std::string id = h.snapshot(first.name).id;
    EXPECT_EQ(vm().caches().labels.at(id), (std::vector<std::string>{"self-hosted", "gpu"}));

    // An answer with the runner but no labels must not wipe out the labels remembered from the
    // first refresh.
    h.listOnGitHub(first.repo, {CoordinatorHarness::gitHubRunner(first, {})});
    h.fullRefresh();
    EXPECT_EQ(vm().caches().labels.at(id), (std::vector<std::string>{"self-hosted", "gpu"}));
}

TEST_F(GitHubPassTest, ARunnerIsFoundByNameWhenItsAgentIDChanged)
{
    h.addRunner(first);
    GitHubRunner reRegistered = CoordinatorHarness::gitHubRunner(first);
    // The runner's local id is still 21, so the match by id finds nothing and the equal name "a-1"
    // has to decide.
    reRegistered.id = 999;
    h.listOnGitHub(first.repo, {reRegistered});

    h.fullRefresh();

    EXPECT_EQ(h.snapshot(first.name).isRegisteredOnGitHub, true);
}

TEST_F(GitHubPassTest, APassKeepsTheWorkFolderAndIdentityTheRebuildGave)
{
    const RunnerSpec custom{"w-1", 41, "octo/app", true, "w"};
    h.addRunner(custom);
    h.fullRefresh();
    // A copy taken before the pass, so that the identity can be compared with what is published
    // afterwards.
    const RunnerSnapshot rebuilt = h.snapshot(custom.name);

    h.listOnGitHub(custom.repo, {CoordinatorHarness::gitHubRunner(custom)});
    h.run(vm().recheckGitHub());

    // "w" differs from the usual "_work", so a pass that rebuilt the snapshot with defaults would
    // be noticed. The registration below shows that the snapshot really was updated.
    EXPECT_EQ(h.snapshot(custom.name).workFolderName, "w");
    EXPECT_EQ(h.snapshot(custom.name).identity, rebuilt.identity);
    EXPECT_EQ(h.snapshot(custom.name).isRegisteredOnGitHub, true);
    EXPECT_EQ(vm().now(), h.clock);
}

// An optional text without a value means that the banner, its button or the command is absent for
// that status.
struct TextsRow {
    const char* name;
    Status status;
    std::string footer;
    std::optional<std::string> bannerTitle;
    std::optional<std::string> actionTitle;
    std::optional<std::string> setupCommand;
};
CORVANE_TABLE_CASE_PRINTS(TextsRow, row.name)

class GitHubStatusTextsTest : public ::testing::TestWithParam<TextsRow> {};

TEST_P(GitHubStatusTextsTest, EachStatusHasItsFourTexts)
{
    namespace Texts = coordinator::GitHubStatusTexts;
    const TextsRow& row = GetParam();
    EXPECT_EQ(Texts::footerText(row.status), row.footer);
    EXPECT_EQ(Texts::bannerTitle(row.status), row.bannerTitle);
    // The install command is handed in by the caller and ends up in the texts for a missing gh:
    // "Copy brew install gh" on the button and "brew install gh && gh auth login" as the command.
    EXPECT_EQ(Texts::bannerActionTitle(row.status, "brew install gh"), row.actionTitle);
    EXPECT_EQ(Texts::setupCommand(row.status, "brew install gh"), row.setupCommand);
}

// A fixed time serves for the statuses that need one, as none of the expected texts contains it.
const Date someTime = dateFromSecondsSince1970(1'700'000'000);

// The names become parts of test names, so they must be unique and hold only letters, digits or
// underscores. Note that "other" and "networkError" share a footer, but only the network error has
// a banner and a retry.
INSTANTIATE_TEST_SUITE_P(
    All, GitHubStatusTextsTest,
    ::testing::Values(
        TextsRow{"ok", Status::ok(someTime), "GitHub: Connected", {}, {}, {}},
        TextsRow{"notChecked", Status::notChecked(), "GitHub not checked", {}, {}, {}},
        TextsRow{"needsAdmin", Status::unknown(GitHubError::needsAdmin("octo/app")), "Needs admin",
                 "Needs admin on octo/app", {}, {}},
        TextsRow{"rateLimited", Status::unknown(GitHubError::rateLimited(someTime)), "GitHub: rate limited",
                 "GitHub API rate limit reached", "Retry", {}},
        TextsRow{"other", Status::unknown(GitHubError::other("Invalid JSON from GitHub")), "GitHub: unknown", {}, {},
                 {}},
        TextsRow{"ghNotInstalled", Status::unknown(GitHubError::ghNotInstalled()), "Install gh",
                 "gh CLI is not installed", "Copy brew install gh", "brew install gh && gh auth login"},
        TextsRow{"signedOut", Status::unknown(GitHubError::signedOut()), "Sign in to gh",
                 "GitHub account not connected", "Connect in Terminal", "gh auth login"},
        TextsRow{"signedOutOfAnEnterpriseHost", Status::unknown(GitHubError::signedOut("ghe.example.com")),
                 "Sign in to gh for ghe.example.com", "GitHub account not connected for ghe.example.com",
                 "Connect in Terminal", "gh auth login --hostname ghe.example.com"},
        TextsRow{"networkError", Status::unknown(GitHubError::networkError()), "GitHub: unknown",
                 "GitHub unreachable", "Retry", {}}),
    [](const ::testing::TestParamInfo<TextsRow>& row) { return std::string(row.param.name); });

TEST(GitHubStatusStart, ANewCoordinatorHasNotCheckedGitHubAndShowsNoBanner)
{
    // No refresh is run, so what is checked is the state before the first pass.
    CoordinatorHarness h;
    EXPECT_EQ(h.viewModel().gitHubCheckStatus(), Status::notChecked());
    EXPECT_EQ(h.viewModel().gitHubFooterText(), "GitHub not checked");
    EXPECT_EQ(h.viewModel().gitHubBannerTitle(), std::nullopt);
}

TEST(ResultBanner, ShowResultReplacesTheBannerAndOnlyTheViewClearsIt)
{
    CoordinatorHarness h;
    h.viewModel().showResult("Copied.", false);
    h.viewModel().showResult("Failed.", true);
    EXPECT_EQ(h.viewModel().resultBanner(), (PopoverViewModel::ResultBanner{"Failed.", true}));
    // A full refresh leaves the result in place; it stays until clearResultBanner or, as with
    // "Copied." above, the next result replaces it.
    h.fullRefresh();
    EXPECT_TRUE(h.viewModel().resultBanner().has_value());
    h.viewModel().clearResultBanner();
    EXPECT_EQ(h.viewModel().resultBanner(), std::nullopt);
}

} // namespace
} // namespace corvane
