#include "model/ActionSupport.h"

#include "commands/RunnerControl.h"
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
        co_return false;
    }
}

QCoro::Task<> runIgnoringOutcome(std::shared_ptr<const CoordinatorCollaborators> collaborators, CommandPlan plan)
{
    co_await runSucceeded(std::move(collaborators), std::move(plan));
}

std::filesystem::path plistURL(const CoordinatorCollaborators& collaborators, const std::string& label)
{
    const std::filesystem::path folder = collaborators.launchAgentsDirectory
        ? *collaborators.launchAgentsDirectory
        : collaborators.homeDirectory / "Library" / "LaunchAgents";
    return folder / (label + ".plist");
}

bool stopped(const CommandResult& result)
{
    constexpr std::int32_t noSuchProcess = 3;
    constexpr std::int32_t couldNotFindService = 113;
    return !result.timedOut
        && (result.exitCode == 0 || result.exitCode == noSuchProcess || result.exitCode == couldNotFindService);
}

bool started(const CommandResult& result)
{
    return !result.timedOut && result.exitCode == 0;
}

CommandPlan stopServicePlan(const CoordinatorCollaborators& collaborators, const std::string& label)
{
    return RunnerControl::stopServiceCommand(collaborators.processTable->currentUserID(), label,
                                             collaborators.launchctlURL);
}

CommandPlan startServicePlan(const CoordinatorCollaborators& collaborators, const std::string& label)
{
    return RunnerControl::startServiceCommand(collaborators.processTable->currentUserID(), label,
                                              plistURL(collaborators, label), collaborators.launchctlURL);
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    return text;
}

} // namespace corvane::ActionSupport
