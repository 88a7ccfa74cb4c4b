// The runner list alone is not enough to know GitHub dropped a runner: read page by page, it misses
// a runner that moved across a page boundary while one runner was deleted and another added, and
// a cached answer may be old or come from a host not asked since. Only GitHub's 404 for the
// runner's own id counts.
#include "model/flows/DropConfirmation.h"

#include "services/GitHubClientProtocol.h"

#include <variant>

namespace corvane::flows {

QCoro::Task<DropConfirmation> confirmDropped(std::shared_ptr<GitHubClientProtocol> gitHub, DroppedRunner dropped)
{
    const RunnerSnapshot& runner = dropped.runner;
    if (!dropped.agentID || !runner.repoSlug)
        co_return DropConfirmation{};
    const GitHubResult<std::optional<GitHubRunner>> answer = co_await gitHub->runner(*runner.repoSlug, *dropped.agentID);
    const auto* found = std::get_if<std::optional<GitHubRunner>>(&answer);
    if (!found)
        co_return DropConfirmation{};
    if (!found->has_value())
        co_return DropConfirmation{true, std::nullopt};
    co_return DropConfirmation{false, GitHubRunnerState::resolve(dropped.agentID, runner.name, std::vector{**found})};
}

} // namespace corvane::flows
