// The last word on whether GitHub dropped a runner, asked right before a removal or a reinstate
// changes anything. The runner list alone is not enough: read page by page, it misses a runner that
// moved across a page boundary while one runner was deleted and another added, and a cached answer
// may be old or come from a host not asked since. Only GitHub's 404 for the runner's own id counts.
#include "model/PopoverViewModel.h"

#include "services/GitHubClientProtocol.h"

#include <QPointer>

#include <variant>

namespace corvane {

QCoro::Task<bool> PopoverViewModel::gitHubConfirmsDropped(RunnerSnapshot runner)
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const auto agentID = CoordinatorCaches::lookUp(caches_.agentIDsByRunnerID, runner.id);
    if (!agentID || !runner.repoSlug)
        co_return false;
    const GitHubResult<std::optional<GitHubRunner>> answer = co_await c->gitHubClient->runner(*runner.repoSlug, *agentID);
    const auto* found = std::get_if<std::optional<GitHubRunner>>(&answer);
    if (!self || !found)
        co_return false;
    if (!found->has_value())
        co_return true;
    // GitHub still has it: what is shown must say so at once, not after the next pass.
    GitHubRunnerState state = GitHubRunnerState::resolve(agentID, runner.name, std::vector{**found});
    if (auto* registered = std::get_if<GitHubRunnerState::Registered>(&state.value); registered && !registered->labels.empty())
        caches_.labels[runner.id] = registered->labels;
    caches_.gitHubStates.insert_or_assign(runner.id, std::move(state));
    publishMergedGitHubCaches(now_);
    co_return false;
}

} // namespace corvane
