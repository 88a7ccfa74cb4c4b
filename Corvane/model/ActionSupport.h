#pragma once

#include "commands/CommandPlan.h"
#include "model/CoordinatorCollaborators.h"
#include "services/CommandResult.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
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

// The service's plist: label + ".plist" in the launch-agents folder, or in "Library/LaunchAgents"
// under the home folder when no launch-agents folder is set.
std::filesystem::path plistURL(const CoordinatorCollaborators& collaborators, const std::string& label);

// Whether a stop's run left the service stopped: it exited 0, or launchctl said the service was not
// loaded ("Boot-out failed: 3: No such process", or 113 "Could not find specified service").
bool stopped(const CommandResult& result);
// Whether a start's run started the service: it exited 0 within its time.
bool started(const CommandResult& result);

CommandPlan stopServicePlan(const CoordinatorCollaborators& collaborators, const std::string& label);
CommandPlan startServicePlan(const CoordinatorCollaborators& collaborators, const std::string& label);

// The message word of an action in lower case ("restart").
std::string lowercased(std::string text);

} // namespace corvane::ActionSupport
