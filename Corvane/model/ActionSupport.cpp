/*
 * Gives the user actions their building blocks: running a command plan, judging its result and
 * making the plans for a runner's service. The three run helpers are layered, from one that lets
 * exceptions through, to one that reduces them to a bool, to one that drops even that. The plan
 * helpers first settle which service is meant through serviceOf, then leave the platform's
 * commands to the service manager.
 */
#include "model/ActionSupport.h"

#include "process/ProcessInfoSnapshot.h"
#include "services/CommandRunning.h"

#include <algorithm>
#include <cctype>

namespace corvane::ActionSupport {

QCoro::Task<CommandResult> run(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan)
{
    co_return co_await collaborators->commandRunner->run(CommandSpec::fromPlan(plan));
}

QCoro::Task<bool> runSucceeded(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan)
{
    try {
        const CommandResult result = co_await run(collaborators, std::move(plan));
        co_return result.exitCode == 0;
    } catch (const std::exception&) {
        // A plan that could not be run looks the same to the caller as one that exited with an
        // error; use run where the difference matters.
        co_return false;
    }
}

QCoro::Task<> runIgnoringOutcome(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan)
{
    // The caller still waits until the plan has ended; only the answer is dropped.
    co_await runSucceeded(std::move(collaborators), std::move(plan));
}

ServiceDefinition serviceOf(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner)
{
    // The label is dereferenced only when the snapshot carries no service, so a runner with a
    // service needs no label here.
    return runner.service ? *runner.service : collaborators.serviceManager->definitionNamed(*runner.launchAgentLabel);
}

bool stopped(const CoordinatorCollaborators& collaborators, const CommandResult& result)
{
    return collaborators.serviceManager->stopped(result);
}

bool started(const CommandResult& result)
{
    // A result marked as timed out counts as not started, even with exit code 0.
    return !result.timedOut && result.exitCode == 0;
}

CommandPlan stopServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner)
{
    return collaborators.serviceManager->stopPlan(serviceOf(collaborators, runner));
}

CommandPlan startServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner)
{
    return collaborators.serviceManager->startPlan(serviceOf(collaborators, runner));
}

CommandPlan uninstallServicePlan(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner)
{
    return collaborators.serviceManager->uninstallPlan(serviceOf(collaborators, runner), runner.rootURL);
}

std::optional<std::string> byHandCommand(const CoordinatorCollaborators& collaborators, const RunnerSnapshot& runner,
                                         ServiceManager::Step step)
{
    return collaborators.serviceManager->byHandCommand(step, serviceOf(collaborators, runner), runner.rootURL);
}

std::string lowercased(std::string text)
{
    // The conversion goes through unsigned char because std::tolower is undefined for negative
    // values, which bytes outside ASCII can have as plain char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

} // namespace corvane::ActionSupport
