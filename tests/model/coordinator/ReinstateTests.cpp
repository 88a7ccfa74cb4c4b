/*
 * Runs the reinstate of a dropped runner from confirmation to banner. The fixture builds a runner
 * that GitHub no longer lists, calls beginReinstate, sets the labels and runs the task; the tests
 * then compare the commands and GitHub calls made since. On success these are stop, removal of the
 * old registration, config.sh with the new one, and start. Tables vary one answer at a time to
 * show what is refused before anything runs, what falls back to a local removal and what ends in
 * an error. A last test covers label parsing.
 */
#include "CoordinatorHarness.h"
#include "TableCases.h"

#include "model/ReinstateLabels.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using namespace testing;
using Screen = PopoverViewModel::Screen;

const RunnerSpec build{"build-1", 17};
// The tokens travel in this environment variable, which is why the argument lists below hold none.
const std::string tokenVariable = "ACTIONS_RUNNER_INPUT_TOKEN";
const Arguments tokenRemove = {"remove"};
// The removal without a token, used when the one above cannot be tried or fails.
const Arguments localRemove = {"remove", "--local"};
// The full argument list for the default label text, with the labels already trimmed and joined by
// a comma without spaces.
const Arguments configure = {"--unattended", "--url", "https://github.com/octo/app", "--name",  "build-1",
                             "--work",       "_work", "--replace", "--labels", "self-hosted,macOS"};

// The helpers of every reinstate test, over a plain or a parameterised test.
template <class Base> class ReinstateFixture : public Base {
protected:
    PopoverViewModel& vm() { return h.viewModel(); }

    // A runner GitHub confirmed as dropped, with both tokens to be had. Its config.sh writes a new
    // ".runner" when it registers.
    RunnerSnapshot droppedRunner(const RunnerSpec& spec = build)
    {
        h.addRunner(spec);
        // The spec is captured by value because the callback runs during the later reinstate,
        // after this method has returned. A test that sets its own callback replaces this one.
        h.onCommand = [this, spec](const CommandSpec& command) {
            if (command.arguments.front() == "--unattended")
                h.addRunner(spec);
        };
        h.listOnGitHub(spec.repo, {});
        h.gitHub->setRemoveToken(CoordinatorHarness::slugOf(spec.repo), std::string("REMOVE-TOKEN"));
        h.gitHub->setRegistrationToken(CoordinatorHarness::slugOf(spec.repo), std::string("REGISTER-TOKEN"));
        // Records GitHub's empty list in the view model; without this pass the runner would not
        // count as confirmed unregistered and the reinstate would be refused.
        h.fullRefresh();
        return h.snapshot(spec.name);
    }

    void reinstate(const RunnerSnapshot& runner, const std::string& labels = " self-hosted , macOS ,,\n")
    {
        vm().beginReinstate(runner);
        vm().setReinstateLabelsText(labels);
        // The setup has run commands of its own, so their number is noted here and commandsRun()
        // returns what came after.
        commandsBefore = h.commands->received().size();
        h.gitHub->clearCalls();
        // One second sets the clock apart from the last published time, so a test can tell from
        // now() whether the reinstate rebuilt the list.
        h.advance(1);
        h.run(vm().reinstate(runner));
    }

    std::vector<CommandSpec> commandsRun() const
    {
        const auto& all = h.commands->received();
        return {all.begin() + static_cast<std::ptrdiff_t>(commandsBefore), all.end()};
    }

    std::vector<Arguments> argumentsRun() const
    {
        std::vector<Arguments> arguments;
        for (const CommandSpec& spec : commandsRun())
            arguments.push_back(spec.arguments);
        return arguments;
    }

    // Each ending, good or bad, has to leave the confirmation screen and clear the progress flag;
    // the banner alone tells them apart.
    void expectEnded(const Banner& banner)
    {
        EXPECT_EQ(vm().resultBanner(), banner);
        EXPECT_EQ(vm().screen(), Screen::popover());
        EXPECT_FALSE(vm().actionInProgress());
    }

    CoordinatorHarness h;
    std::size_t commandsBefore = 0;
};

using ReinstateTest = ReinstateFixture<::testing::Test>;

TEST_F(ReinstateTest, ADroppedRunnerIsRegisteredAgainWithTheConfirmedLabelsAndStarted)
{
    const RunnerSnapshot runner = droppedRunner();

    reinstate(runner);

    // Order matters: the service stops before its registration is removed, and starts once the new
    // one exists.
    EXPECT_EQ(argumentsRun(), (std::vector<Arguments>{CoordinatorHarness::stopArguments(build), tokenRemove, configure,
                                                      CoordinatorHarness::startArguments(build)}));
    const auto commands = commandsRun();
    const std::string root = CoordinatorHarness::rootOf(build.name);
    EXPECT_EQ(commands[1].executableURL, root + "/config.sh");
    // The map is compared whole, so the environment holds the token and nothing else. Index 1 is
    // the removal and index 2 the registration, each with its own token.
    EXPECT_EQ(commands[1].environment, (std::map<std::string, std::string>{{tokenVariable, "REMOVE-TOKEN"}}));
    EXPECT_EQ(commands[2].environment, (std::map<std::string, std::string>{{tokenVariable, "REGISTER-TOKEN"}}));
    EXPECT_EQ(commands[2].workingDirectory, root);
    // The new registration is looked up at once.
    const auto& calls = h.gitHub->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        ScriptedGitHubClient::Call{"listRunners", CoordinatorHarness::slugOf("octo/app")}),
              calls.end());
    // The clock moved on before the reinstate, so equality here means that the list was rebuilt
    // after it.
    EXPECT_EQ(vm().now(), h.clock);
    expectEnded({"Reinstated build-1 on octo/app.", false});
}

class ReinstateUnconfirmedTest : public ReinstateFixture<::testing::TestWithParam<SingleRunnerAnswerRow>> {};

// A reinstate asks for no token and changes nothing unless GitHub answers 404 for the runner itself.
TEST_P(ReinstateUnconfirmedTest, ARunnerGitHubDoesNotAnswer404ForIsLeftAlone)
{
    const RunnerSnapshot runner = droppedRunner();
    // The full refresh has already seen the runner as dropped; this changes the answer to the
    // later lookup by agent ID, so the two disagree.
    h.gitHub->setRunner(CoordinatorHarness::slugOf(build.repo), build.agentID, GetParam().answer);

    reinstate(runner);

    // The whole call list is compared: one lookup of the runner and no request for a token.
    EXPECT_EQ(h.gitHub->calls(), (std::vector<ScriptedGitHubClient::Call>{{"runner", CoordinatorHarness::slugOf(build.repo)}}));
    EXPECT_TRUE(commandsRun().empty());
    expectEnded({"Reinstate is only allowed when GitHub confirms the runner is unregistered.", true});
}

// In the first row the lookup finds a runner that the list had left out. The other two give no
// answer about the runner, which must not be taken for a 404.
INSTANTIATE_TEST_SUITE_P(
    All, ReinstateUnconfirmedTest,
    ::testing::Values(SingleRunnerAnswerRow{"missedByThePagedList", std::optional(CoordinatorHarness::gitHubRunner(build))},
                      SingleRunnerAnswerRow{"rateLimited", GitHubError::rateLimited()},
                      SingleRunnerAnswerRow{"unreachable", GitHubError::networkError()}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

struct RemovalRow {
    const char* name;
    std::optional<ScriptedCommandRunner::Outcome> tokenRemoval; // none: no removal token
    // The removal commands expected between stop and configure, in order.
    std::vector<Arguments> removals;
};
CORVANE_TABLE_CASE_PRINTS(RemovalRow, row.name)

class ReinstateRemovalTest : public ReinstateFixture<::testing::TestWithParam<RemovalRow>> {};

// The removal with a token is a first try, not a condition. Whether it fails, cannot start or has
// no token, the reinstate goes on with the local removal and ends with the same banner as a smooth
// run.
TEST_P(ReinstateRemovalTest, WhenTheTokenRemovalCannotRunOrFailsTheLocalRegistrationIsRemovedFirst)
{
    const RemovalRow& row = GetParam();
    const RunnerSnapshot runner = droppedRunner();
    if (row.tokenRemoval)
        h.commands->respond(tokenRemove, *row.tokenRemoval);
    else
        h.gitHub->setRemoveToken(CoordinatorHarness::slugOf("octo/app"), GitHubError::needsAdmin("octo/app"));

    reinstate(runner);

    std::vector<Arguments> expected = {CoordinatorHarness::stopArguments(build)};
    // For a service still installed this gives stop, remove, remove --local, configure and start;
    // without a token the plain remove drops out.
    expected.insert(expected.end(), row.removals.begin(), row.removals.end());
    expected.push_back(configure);
    expected.push_back(CoordinatorHarness::startArguments(build));
    EXPECT_EQ(argumentsRun(), expected);
    // Written as an implication: other commands pass as they are, while a local removal must not
    // carry a token in its environment.
    for (const CommandSpec& spec : commandsRun())
        EXPECT_TRUE(spec.arguments != localRemove || spec.environment.empty());
    expectEnded({"Reinstated build-1 on octo/app.", false});
}

INSTANTIATE_TEST_SUITE_P(
    All, ReinstateRemovalTest,
    ::testing::Values(
        RemovalRow{"removedWithTheToken", ScriptedCommandRunner::success(), {tokenRemove}},
        RemovalRow{"serviceStillInstalled", ScriptedCommandRunner::failure(1, "Uninstall service first"),
                   {tokenRemove, localRemove}},
        RemovalRow{"scriptCannotRun", CommandRunnerError::launchFailed(), {tokenRemove, localRemove}},
        RemovalRow{"noRemovalToken", std::nullopt, {localRemove}}),
    [](const ::testing::TestParamInfo<RemovalRow>& row) { return std::string(row.param.name); });

struct FailureRow {
    const char* name;
    // Empty means that the registration token from droppedRunner() stays available.
    std::optional<GitHubError> tokenError;
    std::string labels;
    ScriptedCommandRunner::Outcome configureOutcome;
    ScriptedCommandRunner::Outcome startOutcome;
    Banner banner;
    // Tells how far the reinstate got: 0 is before the stop, 3 is stop, remove and configure, and
    // 4 includes the start.
    std::size_t commandsRun;
};
CORVANE_TABLE_CASE_PRINTS(FailureRow, row.name)

class ReinstateFailureTest : public ReinstateFixture<::testing::TestWithParam<FailureRow>> {};

// A failure to get the token or to build the command ends the reinstate before anything is
// stopped or removed, so the runner can be reinstated again.
TEST_P(ReinstateFailureTest, EachFailureFromTheRegistrationOnEndsWithItsBannerAndNoRebuild)
{
    const FailureRow& row = GetParam();
    const RunnerSnapshot runner = droppedRunner();
    if (row.tokenError)
        h.gitHub->setRegistrationToken(CoordinatorHarness::slugOf("octo/app"), *row.tokenError);
    // The configure arguments change with the row's labels, so its outcome is set as the answer
    // for commands not named. Stop, removal and start get answers of their own below to keep the
    // failure to the one step.
    h.commands->respondToOthers(row.configureOutcome);
    h.commands->respond(CoordinatorHarness::stopArguments(build), ScriptedCommandRunner::success());
    h.commands->respond(tokenRemove, ScriptedCommandRunner::success());
    h.commands->respond(CoordinatorHarness::startArguments(build), row.startOutcome);
    const Date published = vm().now();

    reinstate(runner, row.labels);

    expectEnded(row.banner);
    // The clock has moved on by a second since the refresh, so an unchanged time shows that no
    // rebuild took place.
    EXPECT_EQ(vm().now(), published);
    EXPECT_EQ(argumentsRun().size(), row.commandsRun);
}

const auto ok = ScriptedCommandRunner::success();

// The label "mac os" keeps its inner space, since trimming works on the ends, and is refused while
// the command is built, so nothing has run yet. A config.sh that starts and exits with 1 gets a
// banner of its own; one that cannot start gets the general one.
INSTANTIATE_TEST_SUITE_P(
    All, ReinstateFailureTest,
    ::testing::Values(
        FailureRow{"noRegistrationToken", GitHubError::needsAdmin("octo/app"), "self-hosted", ok, ok,
                   {"Could not get a registration token for octo/app.", true}, 0},
        FailureRow{"labelRefused", std::nullopt, "self-hosted, mac os", ok, ok, {"Failed to reinstate build-1.", true},
                   0},
        FailureRow{"configureCannotRun", std::nullopt, "self-hosted", CommandRunnerError::launchFailed(), ok,
                   {"Failed to reinstate build-1.", true}, 3},
        FailureRow{"configureExits1", std::nullopt, "self-hosted", ScriptedCommandRunner::failure(1), ok,
                   {"config.sh failed while reinstating build-1.", true}, 3},
        FailureRow{"startCannotRun", std::nullopt, "self-hosted", ok, CommandRunnerError::launchFailed(),
                   {"Failed to reinstate build-1.", true}, 4}),
    [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

struct RegistrationFilesRow {
    const char* name;
    ScriptedCommandRunner::Outcome configureOutcome;
    // Whether the new registration succeeds, and so whether the old files may be gone at the end.
    bool registered;
};

void PrintTo(const RegistrationFilesRow& row, std::ostream* out) { *out << row.name; }

class ReinstateRegistrationFilesTest : public ReinstateFixture<::testing::TestWithParam<RegistrationFilesRow>> {};

// The local removal deletes the registration files, as the runner's own does; they are set aside
// first, by renaming, and put back when the new registration fails.
TEST_P(ReinstateRegistrationFilesTest, TheOldRegistrationIsKeptUntilTheNewOneSucceeded)
{
    const RegistrationFilesRow& row = GetParam();
    const RunnerSnapshot runner = droppedRunner();
    const std::string root = CoordinatorHarness::rootOf(build.name);
    const std::vector<std::string> registration = {root + "/.runner", root + "/.credentials", root + "/.credentials_rsaparams"};
    // The setup wrote the .runner file; the two credential files are added here so that all three
    // can be followed.
    h.files->addFile(registration[1], 4096).addFile(registration[2], 4096);
    // Taken before the reinstate. A file written anew at the same path would have another
    // identity, so equality later proves that the original was moved aside and back.
    std::vector<FileIdentity> identities;
    for (const std::string& path : registration)
        identities.push_back(h.files->fileIdentity(path));
    // Takes the place of the fixture's callback, so a successful registration writes no new
    // .runner here. A file found at the end can thus be nothing but the old one put back.
    h.onCommand = [this, registration](const CommandSpec& command) {
        if (command.arguments == localRemove)
            for (const std::string& path : registration)
                h.files->remove(path);
    };
    // Fails the removal with a token to force the local removal, the step that deletes the files.
    h.commands->respond(tokenRemove, ScriptedCommandRunner::failure(1, "Uninstall service first"));
    h.commands->respondToOthers(row.configureOutcome);
    h.commands->respond(CoordinatorHarness::stopArguments(build), ScriptedCommandRunner::success());

    reinstate(runner);

    for (std::size_t i = 0; i < registration.size(); ++i) {
        // After a failed registration the three files must be there again; after a successful one
        // they must be gone.
        EXPECT_EQ(h.files->fileExists(registration[i]), !row.registered) << registration[i];
        if (!row.registered) {
            EXPECT_EQ(h.files->fileIdentity(registration[i]), identities[i]) << registration[i];
        }
        // Holds for both outcomes: the copies are either renamed back or deleted, so none is left
        // behind.
        EXPECT_FALSE(h.files->fileExists(registration[i] + ".set-aside")) << registration[i];
    }
    EXPECT_EQ(vm().resultBanner()->isError, !row.registered);
}

INSTANTIATE_TEST_SUITE_P(
    All, ReinstateRegistrationFilesTest,
    ::testing::Values(RegistrationFilesRow{"registrationFails", ScriptedCommandRunner::failure(1), false},
                      RegistrationFilesRow{"registrationCannotRun", CommandRunnerError::launchFailed(), false},
                      RegistrationFilesRow{"registered", ScriptedCommandRunner::success(), true}),
    [](const ::testing::TestParamInfo<RegistrationFilesRow>& row) { return std::string(row.param.name); });

TEST_F(ReinstateTest, AStartThatExitsNonZeroStillReinstates)
{
    const RunnerSnapshot runner = droppedRunner();
    // The service command did start and reported an error. Unlike a start that cannot run at all,
    // this does not undo a registration that has already succeeded.
    h.commands->respond(CoordinatorHarness::startArguments(build), ScriptedCommandRunner::failure(5));

    reinstate(runner);

    expectEnded({"Reinstated build-1 on octo/app.", false});
}

TEST_F(ReinstateTest, ARunnerWithoutALaunchAgentIsNeitherStoppedNorStarted)
{
    const RunnerSpec bare{"bare-1", 18, "octo/app", false};
    // With no launch agent to lead discovery to the folder, it has to be added by hand, and before
    // droppedRunner() refreshes.
    h.addedRoots = {CoordinatorHarness::rootOf(bare.name)};
    const RunnerSnapshot runner = droppedRunner(bare);

    reinstate(runner, "self-hosted");

    // Removal and registration are the whole list: without an agent there is no service to stop or
    // start.
    EXPECT_EQ(argumentsRun(), (std::vector<Arguments>{tokenRemove,
                                                      {"--unattended", "--url", "https://github.com/octo/app",
                                                       "--name", "bare-1", "--work", "_work", "--replace",
                                                       "--labels", "self-hosted"}}));
    expectEnded({"Reinstated bare-1 on octo/app.", false});
}

struct RefusalRow {
    const char* name;
    std::optional<GitHubError> authError;
    bool listed;
    std::optional<GitHubError> listError;
};
CORVANE_TABLE_CASE_PRINTS(RefusalRow, row.name)

class ReinstateRefusalTest : public ReinstateFixture<::testing::TestWithParam<RefusalRow>> {};

TEST_P(ReinstateRefusalTest, ReinstateIsRefusedUnlessGitHubConfirmedTheRunnerUnregistered)
{
    const RefusalRow& row = GetParam();
    h.addRunner(build);
    if (row.listed)
        h.listOnGitHub(build.repo, {CoordinatorHarness::gitHubRunner(build)});
    if (row.listError)
        h.gitHub->setRunners(CoordinatorHarness::slugOf(build.repo), *row.listError);
    // An empty error means signed in, so in the other rows the list answer decides.
    h.gitHub->setAuthStatus(row.authError);
    h.fullRefresh();
    // Connected after the refresh and before the reinstate, so it counts the changes of the
    // refused attempt alone.
    int flagChanges = 0;
    QObject::connect(&vm(), &PopoverViewModel::actionInProgressChanged, [&] { ++flagChanges; });

    reinstate(h.snapshot(build.name));

    EXPECT_TRUE(commandsRun().empty());
    // The final state cannot show whether the flag went up and down again; the count of 0 shows
    // that the refusal came before any action began.
    EXPECT_EQ(flagChanges, 0);
    expectEnded({"Reinstate is only allowed when GitHub confirms the runner is unregistered.", true});
}

// The rows cover a runner GitHub lists and two ways of getting no list. Having no answer is
// treated like a registered runner, not like a missing one.
INSTANTIATE_TEST_SUITE_P(All, ReinstateRefusalTest,
                         ::testing::Values(RefusalRow{"registered", std::nullopt, true, std::nullopt},
                                           RefusalRow{"signedOut", GitHubError::signedOut(), false, std::nullopt},
                                           RefusalRow{"rateLimited", std::nullopt, false, GitHubError::rateLimited()}),
                         [](const ::testing::TestParamInfo<RefusalRow>& row) { return std::string(row.param.name); });

TEST_F(ReinstateTest, BeforeAnyGitHubPassEveryReinstateIsRefused)
{
    h.addRunner(build);
    // A light refresh finds the runner but does not ask GitHub, so its registration is unknown,
    // and unknown must not pass for unregistered.
    h.run(vm().lightRefresh());

    reinstate(h.snapshot(build.name));

    expectEnded({"Reinstate is only allowed when GitHub confirms the runner is unregistered.", true});
}

TEST_F(ReinstateTest, ARunnerWithoutARepositoryIsRefused)
{
    // A changeable copy of a runner that would otherwise be accepted, so the missing repository is
    // the sole reason left to refuse it.
    RunnerSnapshot runner = droppedRunner();
    runner.repoSlug.reset();

    reinstate(runner);

    EXPECT_TRUE(commandsRun().empty());
    expectEnded({"Missing repository URL in .runner.", true});
}

TEST_F(ReinstateTest, BeginReinstateOffersTheLastLabelsGitHubReportedOrTheDefaults)
{
    const RunnerSnapshot runner = droppedRunner();
    vm().beginReinstate(runner);
    // GitHub has never listed this runner, so there are no reported labels and the defaults are
    // offered, ending with the runner's own name.
    EXPECT_EQ(vm().reinstateLabelsText(), "self-hosted, macOS, ARM64, build-1");
    EXPECT_EQ(vm().screen(), Screen::reinstateConfirm(runner));

    const RunnerSpec labelled{"gpu-1", 19};
    h.addRunner(labelled);
    // The reported labels leave out macOS and ARM64, so a mix with the defaults would show in the
    // text.
    h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(labelled, {"self-hosted", "gpu", "Linux"})});
    h.fullRefresh();
    vm().beginReinstate(h.snapshot(labelled.name));
    // The reported labels replace the defaults entirely and keep GitHub's order.
    EXPECT_EQ(vm().reinstateLabelsText(), "self-hosted, gpu, Linux");
}

TEST(ReinstateLabelParsing, PiecesAreSplitAtCommasTrimmedAndEmptyOnesDropped)
{
    struct Row {
        std::string text;
        std::vector<std::string> labels;
    };
    // Tabs and line breaks are trimmed like spaces, and text made of separators alone gives an
    // empty list, not a list with an empty label. The last row shows that the order is kept: "b,
    // a" stays b, then a.
    const Row rows[] = {
        {" self-hosted ,\tmacOS ,, \n,", {"self-hosted", "macOS"}},
        {"", {}},
        {" , \r\n ,", {}},
        {"gpu,arm64", {"gpu", "arm64"}},
        {"b, a", {"b", "a"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ReinstateLabels::parse(row.text), row.labels) << row.text;
}

} // namespace
} // namespace corvane
