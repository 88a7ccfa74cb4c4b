#pragma once

#include "FlowCollaborators.h"
#include "model/flows/DropConfirmation.h"

#include <string>

namespace corvane::testing {

// The runner, with its launch agent, that the removal and drop-confirmation tests drop.
inline const RunnerSpec dropped1{"dropped-1", 9};

// The in-memory machine with one runner GitHub dropped, as the last pass left it: its folder with
// ".runner" and 2 MB of checkouts, its launch agent if the spec asks, no longer listed, and GitHub
// answering 404 for it.
struct DroppedRunnerScene {
    explicit DroppedRunnerScene(RunnerSpec spec);

    // As discovery and the last pass show it.
    RunnerSnapshot snapshot() const;
    // As a removal or a reinstate takes it: with its agent id and GitHub's cached word "dropped".
    flows::DroppedRunner dropped() const;
    // GitHub's answer for the runner's own id.
    void answerForTheRunner(GitHubResult<std::optional<GitHubRunner>> answer);

    const RunnerSpec spec;
    FlowCollaborators machine;
    const std::string root;
};

} // namespace corvane::testing
