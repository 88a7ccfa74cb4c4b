#pragma once

#include "StatusView.h"
#include "state/RunnerSnapshot.h"

#include <chrono>
#include <string>

namespace corvane::ctl::test {

// A fixed moment the tests measure against: 2026-03-01T09:30:00.000Z.
inline Date testNow()
{
    return dateFromSecondsSince1970(1772357400.0);
}

inline Date minutesBefore(Date date, double minutes)
{
    return date - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(minutes * 60));
}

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

} // namespace corvane::ctl::test
