#pragma once

#include "state/RunnerSnapshot.h"

#include <cstdint>
#include <string>

namespace corvane::testing {

// A runner under its service, idle, registered, in octo-org/build-tools, with the given name.
inline RunnerSnapshot managedRunner(const std::string& name, const std::string& id)
{
    RunnerSnapshot runner;
    runner.id = id;
    runner.name = name;
    runner.repoSlug = RepoSlug::make("octo-org", "build-tools");
    runner.rootURL = "/home/ci/actions-runners/" + name;
    runner.localState = LocalRunnerState::idle();
    runner.launchAgentLabel = "actions.runner.octo-org-build-tools." + name;
    runner.isRegisteredOnGitHub = true;
    runner.processCount = 1;
    return runner;
}

// A measurement by section; `rest` is the runner's own program.
inline DiskUsageBreakdown usage(std::int64_t checkouts, std::int64_t tool, std::int64_t actions, std::int64_t temp,
                                std::int64_t oldLogs, std::int64_t rest = 0)
{
    DiskUsageBreakdown u;
    u.checkoutsBytes = checkouts;
    u.toolCacheBytes = tool;
    u.actionsBytes = actions;
    u.tempBytes = temp;
    u.oldLogsBytes = oldLogs;
    u.binariesBytes = rest;
    return u;
}

} // namespace corvane::testing
