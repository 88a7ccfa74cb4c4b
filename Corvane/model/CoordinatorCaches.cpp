/*
 * Stores GitHub's latest answer for a runner id and reads it back as registered, unregistered or
 * nothing.
 */
#include "model/CoordinatorCaches.h"

#include <variant>

namespace corvane {

std::optional<bool> CoordinatorCaches::registration(const std::string& id) const
{
    auto found = gitHubStates.find(id);
    if (found == gitHubStates.end() || found->second.isUnknown())
        return std::nullopt;
    return found->second.isRegistered();
}

void CoordinatorCaches::rememberGitHubState(const std::string& id, GitHubRunnerState state)
{
    // Copied before the state is moved from below. An empty list leaves the labels remembered
    // earlier in place.
    if (auto* registered = std::get_if<GitHubRunnerState::Registered>(&state.value); registered && !registered->labels.empty())
        labels[id] = registered->labels;
    gitHubStates.insert_or_assign(id, std::move(state));
}

} // namespace corvane
