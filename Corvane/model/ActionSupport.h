#pragma once

#include "commands/CommandPlan.h"
#include "model/CoordinatorCollaborators.h"
#include "services/CommandResult.h"
#include "services/ServiceManager.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace corvane::ActionSupport {

// Helpers of the user actions. Each keeps its own reference to the collaborators, so it never
// needs the coordinator after a suspension.

// Runs the plan; throws CommandRunnerError (or whatever the runner throws) when it could not run.
QCoro::Task<CommandResult> run(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan);
// True when the plan ran and exited 0; a failure to run is false.
QCoro::Task<bool> runSucceeded(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan);
// Runs the plan for its effect only: a failure to run, an exit code or a time-out are all ignored.
QCoro::Task<> runIgnoringOutcome(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan);

// The runner's service: the one discovery read, else the one its label names. The snapshot must
// have a label.
ServiceDefinition serviceOf(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner);

// Whether a stop's run left the service stopped: it exited 0, or the service manager said the
// service was not loaded.
bool stopped(const CoordinatorCollaborators& collaborators, const CommandResult& result);
// Whether a start's run started the service: it exited 0 within its time.
bool started(const CommandResult& result);

CommandPlan stopServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner);
CommandPlan startServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner);
// The runner's svc.sh uninstall, as its service requires.
CommandPlan uninstallServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner);
// The command the user can run in a terminal when the step failed for want of an administrator.
std::optional<std::string> byHandCommand(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner,
                                         ServiceManager::Step step);

// The message word of an action in lower case ("restart").
std::string lowercased(std::string text);

} // namespace corvane::ActionSupport
