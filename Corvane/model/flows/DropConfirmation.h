#pragma once

#include "github/GitHubRunnerState.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {
class GitHubClientProtocol;
}

namespace corvane::flows {

// A runner the last GitHub pass found dropped, with what the coordinator remembers of it.
struct DroppedRunner {
    RunnerSnapshot runner;
    std::optional<std::int64_t> agentID; // of its ".runner", remembered from discovery
    std::optional<GitHubRunnerState> cachedState; // none: GitHub was never asked about it
};

// GitHub's last word on whether it dropped the runner.
struct DropConfirmation {
    bool dropped = false;
    // GitHub still has the runner: what to cache and show at once, not after the next pass.
    std::optional<GitHubRunnerState> stillRegistered;
};

// Asked right before a removal or a reinstate changes anything. Dropped only when GitHub answers
// 404 for the runner's own id; a runner without an agent id or a repository is never dropped.
QCoro::Task<DropConfirmation> confirmDropped(std::shared_ptr<GitHubClientProtocol> gitHub, DroppedRunner dropped);

} // namespace corvane::flows
