/*
 * Drives the reinstate flow to its end over scripted collaborators and checks its banner, the
 * commands it sent and, where it should stop early, the GitHub calls it made. The scene is a
 * dropped runner for which everything succeeds; a test spoils an input or an answer before it
 * awaits the flow. The cases follow the flow's order: refusal by the inputs, GitHub's answer for
 * the runner, the registration token and labels, then stop, remove, configure and start. The last
 * suite follows the registration files through a failed or a successful registration.
 */
#include "AsyncTest.h"
#include "DroppedRunnerScene.h"
#include "TableCases.h"
#include "model/flows/ReinstateFlow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace testing;

const RunnerSpec build1{"build-1", 17};
// No token is among the expected arguments, although the scene scripts one, so a flow that put it
// on the command line would fail the comparison.
const Arguments tokenRemove = {"remove"};
const Arguments localRemove = {"remove", "--local"};
// The labels are one argument joined by a comma: inputs() gives "self-hosted" and "macOS",
// expected here as self-hosted,macOS.
const Arguments configure = {"--unattended", "--url", "https://github.com/octo/app", "--name",  "build-1",
                             "--work",       "_work", "--replace", "--labels", "self-hosted,macOS"};
// One wording for two places: the refusal from the inputs alone and the one after asking GitHub
// about the runner must both match it exactly.
const std::string notConfirmed = "Reinstate is only allowed when GitHub confirms the runner is unregistered.";

// A dropped runner with both tokens to be had, whose config.sh writes a new ".runner" when it
// registers, and the reinstate flow run over it alone.
struct ReinstateScene : DroppedRunnerScene {
    ReinstateScene() : DroppedRunnerScene(build1)
    {
        // The hook holds a pointer to this scene, so the scene has to stay where it was built. A
        // test that assigns its own onCommand replaces it, and then no registration writes a
        // .runner.
        machine.onCommand = [this](const CommandSpec& command) {
            if (command.arguments.front() == "--unattended")
                machine.addRunner(spec);
        };
        machine.gitHub->setRemoveToken(FlowCollaborators::slugOf(spec.repo), std::string("REMOVE-TOKEN"));
        machine.gitHub->setRegistrationToken(FlowCollaborators::slugOf(spec.repo), std::string("REGISTER-TOKEN"));
    }

    // As the coordinator hands them over after a GitHub pass that found the runner dropped.
    flows::ReinstateInputs inputs(std::vector<std::string> labels = {"self-hosted", "macOS"}) const
    {
        return flows::ReinstateInputs{dropped(), true, std::move(labels)};
    }

    flows::ReinstateOutcome reinstate(flows::ReinstateInputs given)
    {
        return awaitTask(flows::reinstate(machine.completed(), std::move(given)));
    }
};

TEST(ReinstateFlow, ADroppedRunnerIsRegisteredAgainWithTheConfirmedLabelsAndStarted)
{
    ReinstateScene scene;

    const flows::ReinstateOutcome outcome = scene.reinstate(scene.inputs());

    // The whole list is compared in order, so this pins stop before removal and start after
    // registration, and also that no local removal follows a token removal that worked.
    EXPECT_EQ(scene.machine.commands->receivedArguments(),
              (std::vector<Arguments>{FlowCollaborators::stopArguments(build1), tokenRemove, configure,
                                      FlowCollaborators::startArguments(build1)}));
    EXPECT_EQ(outcome.banner, (Banner{"Reinstated build-1 on octo/app.", false}));
    EXPECT_TRUE(outcome.reinstated);
    EXPECT_FALSE(outcome.stillRegistered.has_value());
}

// A reinstate the inputs alone refuse: nothing is asked of GitHub and nothing runs.
struct RefusalCase {
    const char* name;
    std::function<void(flows::ReinstateInputs&)> arrange;
    std::string why;
};
CORVANE_TABLE_CASE_PRINTS(RefusalCase, row.name)

class ReinstateRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ReinstateRefusal, AsksNothingAndSaysWhy)
{
    ReinstateScene scene;
    flows::ReinstateInputs inputs = scene.inputs();
    GetParam().arrange(inputs);

    // The check is called by itself as well as through the flow, so both must give the same words.
    EXPECT_EQ(flows::reinstateRefusal(inputs), GetParam().why);
    const flows::ReinstateOutcome outcome = scene.reinstate(inputs);

    EXPECT_EQ(outcome.banner, (Banner{GetParam().why, true}));
    EXPECT_FALSE(outcome.reinstated);
    EXPECT_TRUE(scene.machine.gitHub->calls().empty());
    EXPECT_TRUE(scene.machine.commands->received().empty());
}

// A missing, registered or unknown cached state does not count as confirmed, and even a good one
// is refused when the last pass failed.
INSTANTIATE_TEST_SUITE_P(
    All, ReinstateRefusal,
    ::testing::Values(
        RefusalCase{"lastPassFailed", [](flows::ReinstateInputs& inputs) { inputs.gitHubChecked = false; }, notConfirmed},
        RefusalCase{"neverAsked", [](flows::ReinstateInputs& inputs) { inputs.dropped.cachedState.reset(); }, notConfirmed},
        RefusalCase{"cachedAsRegistered",
                    [](flows::ReinstateInputs& inputs) {
                        inputs.dropped.cachedState = GitHubRunnerState::registered(true, false, {"self-hosted"});
                    },
                    notConfirmed},
        RefusalCase{"cachedAsUnknown",
                    [](flows::ReinstateInputs& inputs) {
                        inputs.dropped.cachedState = GitHubRunnerState::unknown(GitHubError::rateLimited());
                    },
                    notConfirmed},
        RefusalCase{"noRepository", [](flows::ReinstateInputs& inputs) { inputs.dropped.runner.repoSlug.reset(); },
                    "Missing repository URL in .runner."}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

TEST(ReinstateFlow, WithoutGitHubs404ForTheRunnerNoTokenIsAskedForAndNothingRuns)
{
    struct Row {
        const char* name;
        GitHubResult<std::optional<GitHubRunner>> answer;
        // True only where GitHub named the runner; an error says nothing about it, so
        // stillRegistered stays empty.
        bool reportsRegistered;
    };
    // In the first row the inputs say the runner was dropped, yet asking GitHub for that one
    // runner finds it. The cached state alone is therefore not enough to reinstate.
    const Row rows[] = {{"missedByThePagedList", std::optional(FlowCollaborators::gitHubRunner(build1)), true},
                        {"rateLimited", GitHubError::rateLimited(), false},
                        {"unreachable", GitHubError::networkError(), false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ReinstateScene scene;
        scene.answerForTheRunner(row.answer);

        const flows::ReinstateOutcome outcome = scene.reinstate(scene.inputs());

        // Exactly one call: a request for either token would show up here as a second entry.
        EXPECT_EQ(scene.machine.gitHub->calls(),
                  (std::vector<ScriptedGitHubClient::Call>{{"runner", FlowCollaborators::slugOf(build1.repo)}}));
        EXPECT_TRUE(scene.machine.commands->received().empty());
        EXPECT_EQ(outcome.banner, (Banner{notConfirmed, true}));
        EXPECT_EQ(outcome.stillRegistered.has_value(), row.reportsRegistered);
        EXPECT_FALSE(outcome.reinstated);
    }
}

// Each failure from the registration on ends with its banner; one before the old registration is
// touched runs nothing at all.
struct FailureCase {
    const char* name;
    std::optional<GitHubError> tokenError;
    std::vector<std::string> labels;
    ScriptedCommandRunner::Outcome configureOutcome;
    ScriptedCommandRunner::Outcome startOutcome;
    Banner banner;
    // Tells how far the flow got through stop, remove, configure and start: 0 is before the stop,
    // 3 means configure was the last, 4 that start was sent.
    std::size_t commandsRun;
};
CORVANE_TABLE_CASE_PRINTS(FailureCase, row.name)

class ReinstateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReinstateFailure, EndsWithItsBanner)
{
    const FailureCase& row = GetParam();
    ReinstateScene scene;
    if (row.tokenError)
        scene.machine.gitHub->setRegistrationToken(FlowCollaborators::slugOf(build1.repo), *row.tokenError);
    // Configure is answered as one of the others because its arguments vary with the row's labels,
    // which leaves no fixed list to match. The stop, removal and start below need their own
    // answers, or they would take the configure outcome.
    scene.machine.commands->respondToOthers(row.configureOutcome);
    scene.machine.commands->respond(FlowCollaborators::stopArguments(build1), ScriptedCommandRunner::success());
    scene.machine.commands->respond(tokenRemove, ScriptedCommandRunner::success());
    scene.machine.commands->respond(FlowCollaborators::startArguments(build1), row.startOutcome);

    const flows::ReinstateOutcome outcome = scene.reinstate(scene.inputs(row.labels));

    EXPECT_EQ(outcome.banner, row.banner);
    EXPECT_FALSE(outcome.reinstated);
    EXPECT_EQ(scene.machine.commands->received().size(), row.commandsRun);
}

const auto ok = ScriptedCommandRunner::success();

// A command that cannot run ends in the general banner, while a config.sh that ran and exited 1 is
// named in its own. The label with a space is refused with no command run, so the old registration
// is still whole.
INSTANTIATE_TEST_SUITE_P(
    All, ReinstateFailure,
    ::testing::Values(
        FailureCase{"noRegistrationToken", GitHubError::needsAdmin("octo/app"), {"self-hosted"}, ok, ok,
                    {"Could not get a registration token for octo/app.", true}, 0},
        FailureCase{"labelRefused", std::nullopt, {"self-hosted", "mac os"}, ok, ok, {"Failed to reinstate build-1.", true}, 0},
        FailureCase{"configureCannotRun", std::nullopt, {"self-hosted"}, CommandRunnerError::launchFailed(), ok,
                    {"Failed to reinstate build-1.", true}, 3},
        FailureCase{"configureExits1", std::nullopt, {"self-hosted"}, ScriptedCommandRunner::failure(1), ok,
                    {"config.sh failed while reinstating build-1.", true}, 3},
        FailureCase{"startCannotRun", std::nullopt, {"self-hosted"}, ok, CommandRunnerError::launchFailed(),
                    {"Failed to reinstate build-1.", true}, 4}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

// The local removal deletes the registration files, as the runner's own does; they are set aside
// first, by renaming, and put back unchanged when the new registration fails.
struct RegistrationFilesCase {
    const char* name;
    ScriptedCommandRunner::Outcome configureOutcome;
    bool registered;
};
CORVANE_TABLE_CASE_PRINTS(RegistrationFilesCase, row.name)

class ReinstateRegistrationFiles : public ::testing::TestWithParam<RegistrationFilesCase> {};

TEST_P(ReinstateRegistrationFiles, TheOldRegistrationIsKeptUntilTheNewOneSucceeded)
{
    const RegistrationFilesCase& row = GetParam();
    ReinstateScene scene;
    InMemoryFileSystem& files = *scene.machine.files;
    const std::vector<std::string> registration = {scene.root + "/.runner", scene.root + "/.credentials",
                                                   scene.root + "/.credentials_rsaparams"};
    // Only the credential files are added, as the scene already has a .runner in the folder.
    files.addFile(registration[1], 4096).addFile(registration[2], 4096);
    std::vector<FileIdentity> identities;
    // Taken before the flow runs. A file moved aside and back keeps its identity, so comparing it
    // later also catches contents written back into a new file.
    for (const std::string& path : registration)
        identities.push_back(files.fileIdentity(path));
    scene.machine.onCommand = [&](const CommandSpec& command) {
        if (command.arguments == localRemove)
            for (const std::string& path : registration)
                files.remove(path);
    };
    scene.machine.commands->respond(tokenRemove, ScriptedCommandRunner::failure(1, "Uninstall service first"));
    // Answers the local removal and the start too, since neither has an answer of its own. The
    // stop has one below, so that a failing row does not already fail there.
    scene.machine.commands->respondToOthers(row.configureOutcome);
    scene.machine.commands->respond(FlowCollaborators::stopArguments(build1), ScriptedCommandRunner::success());

    const flows::ReinstateOutcome outcome = scene.reinstate(scene.inputs());

    for (std::size_t i = 0; i < registration.size(); ++i) {
        // After a success .runner is expected to be absent too, because the hook above took the
        // place of the scene's, which would have written a new one.
        EXPECT_EQ(files.fileExists(registration[i]), !row.registered) << registration[i];
        if (!row.registered) {
            EXPECT_EQ(files.fileIdentity(registration[i]), identities[i]) << registration[i];
        }
        // Holds for both endings: the files set aside are moved back after a failure and are gone
        // after a success.
        EXPECT_FALSE(files.fileExists(registration[i] + ".set-aside")) << registration[i];
    }
    EXPECT_EQ(outcome.banner.isError, !row.registered);
    EXPECT_EQ(outcome.reinstated, row.registered);
}

INSTANTIATE_TEST_SUITE_P(
    All, ReinstateRegistrationFiles,
    ::testing::Values(RegistrationFilesCase{"registrationFails", ScriptedCommandRunner::failure(1), false},
                      RegistrationFilesCase{"registrationCannotRun", CommandRunnerError::launchFailed(), false},
                      RegistrationFilesCase{"registered", ScriptedCommandRunner::success(), true}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

} // namespace
} // namespace corvane
