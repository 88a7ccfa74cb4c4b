/*
 * Checks when GitHub's answer about a single runner is enough to treat it as dropped. Each row
 * starts from a scene whose runner is answered with a 404, changes either that answer or the value
 * handed to the flow, and then compares the verdict together with the calls made. A failed query
 * proves nothing in either direction, and without an agent id or a repository no query is made.
 */
#include "AsyncTest.h"
#include "DroppedRunnerScene.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
namespace {

using namespace testing;

// GitHub's answer for the runner's own id, and what the confirmation makes of it: only a 404
// confirms the drop; a runner GitHub still has comes back to be shown as registered.
struct ConfirmationCase {
    const char* name;
    // Takes both arguments because the scripted answer lives in the scene, while a missing id or
    // repository is a change to the value passed to the flow.
    std::function<void(DroppedRunnerScene&, flows::DroppedRunner&)> arrange;
    bool dropped;
    // Empty both for a confirmed drop and for a question left unanswered, so it has to be read
    // together with `dropped`.
    std::optional<GitHubRunnerState> stillRegistered;
    bool asked = true;
};
CORVANE_TABLE_CASE_PRINTS(ConfirmationCase, row.name)

class GitHubDropConfirmation : public ::testing::TestWithParam<ConfirmationCase> {};

TEST_P(GitHubDropConfirmation, OnlyGitHubs404ForTheRunnerConfirmsTheDrop)
{
    const ConfirmationCase& row = GetParam();
    DroppedRunnerScene scene(dropped1);
    // A separate value, so what a row resets here does not change the scene.
    flows::DroppedRunner runner = scene.dropped();
    row.arrange(scene, runner);

    const flows::DropConfirmation confirmation = awaitTask(flows::confirmDropped(scene.machine.gitHub, runner));

    EXPECT_EQ(confirmation.dropped, row.dropped);
    EXPECT_EQ(confirmation.stillRegistered, row.stillRegistered);
    // Exactly one query is allowed, for the runner itself. Falling back to the paged list would
    // show up as a further call.
    const std::vector<ScriptedGitHubClient::Call> asked = {{"runner", FlowCollaborators::slugOf(dropped1.repo)}};
    EXPECT_EQ(scene.machine.gitHub->calls(), row.asked ? asked : std::vector<ScriptedGitHubClient::Call>{});
}

void answer(DroppedRunnerScene& scene, GitHubResult<std::optional<GitHubRunner>> answer)
{
    scene.answerForTheRunner(std::move(answer));
}

// The notFound row arranges nothing, since the 404 is the scene's starting point. The last two
// rows end in false because their runner cannot be asked about at all.
INSTANTIATE_TEST_SUITE_P(
    All, GitHubDropConfirmation,
    ::testing::Values(
        ConfirmationCase{"notFound", [](DroppedRunnerScene&, flows::DroppedRunner&) {}, true, std::nullopt},
        ConfirmationCase{"missedByThePagedList",
                         [](DroppedRunnerScene& scene, flows::DroppedRunner&) {
                             answer(scene, std::optional(FlowCollaborators::gitHubRunner(dropped1, {"self-hosted", "gpu"})));
                         },
                         false, GitHubRunnerState::registered(true, false, {"self-hosted", "gpu"})},
        ConfirmationCase{"rateLimited",
                         [](DroppedRunnerScene& scene, flows::DroppedRunner&) { answer(scene, GitHubError::rateLimited()); },
                         false, std::nullopt},
        ConfirmationCase{"unreachable",
                         [](DroppedRunnerScene& scene, flows::DroppedRunner&) { answer(scene, GitHubError::networkError()); },
                         false, std::nullopt},
        ConfirmationCase{"signedOut",
                         [](DroppedRunnerScene& scene, flows::DroppedRunner&) { answer(scene, GitHubError::signedOut()); },
                         false, std::nullopt},
        ConfirmationCase{"noAgentID", [](DroppedRunnerScene&, flows::DroppedRunner& runner) { runner.agentID.reset(); },
                         false, std::nullopt, false},
        ConfirmationCase{"noRepository",
                         [](DroppedRunnerScene&, flows::DroppedRunner& runner) { runner.runner.repoSlug.reset(); }, false,
                         std::nullopt, false}),
    [](const auto& testCase) { return corvane::testing::caseName(testCase); });

} // namespace
} // namespace corvane
