/*
 * Takes a runner that GitHub dropped off this machine in a fixed order: confirm the drop with
 * GitHub, ask the guard and the Trash whether the removal could go through, stop and uninstall the
 * service if there is one, then move the folder to the Trash. A stage that refuses or fails ends
 * the flow with its banner, and the later stages do not run. The guard's input is built twice,
 * once before the stop without the service's own processes and once in full just before the move,
 * so process lists read before the uninstall are not reused after it.
 */
#include "model/flows/RemovalFlow.h"

#include "filesystem/Paths.h"
#include "model/ActionSupport.h"
#include "model/flows/RemovalTexts.h"
#include "process/ProcessIndex.h"
#include "process/ProcessesInsideFolder.h"
#include "safety/RemovalGuard.h"
#include "services/CommandRunning.h"
#include "services/FileRemoverError.h"
#include "services/FileRemoving.h"
#include "state/RunnerFormatting.h"

#include <set>

namespace corvane::flows {
namespace {

using coordinator::ResultBanner;

// The service's main process and everything below it, which stopping the service ends. Whatever
// else runs from the folder or works in it stays in the check.
std::set<std::int32_t> serviceProcessIDs(const std::vector<ProcessInfoSnapshot>& processes,
                                         std::optional<std::int32_t> servicePID)
{
    std::set<std::int32_t> service;
    // With no known main process nothing is left out, so the check then counts the service's
    // processes like others.
    if (!servicePID)
        return service;
    const ProcessIndex index(processes);
    std::vector<std::int32_t> pending = {*servicePID};
    while (!pending.empty()) {
        const std::int32_t pid = pending.back();
        pending.pop_back();
        // A pid is expanded only the first time it is inserted, so the walk ends even if the
        // parent links form a circle. With service 100, children 101 and 102, and 103 below 101,
        // the set becomes 100, 101, 102, 103.
        if (service.insert(pid).second)
            for (std::int32_t child : index.childrenOf(pid))
                pending.push_back(child);
    }
    return service;
}

// Takes the service's process tree out of both lists the guard receives; a process left in either
// one could still hold the removal back.
void leaveOutServiceProcesses(RemovalCheckInput& input, std::optional<std::int32_t> servicePID)
{
    // The tree must be gathered before anything is erased, since it is built from the same list
    // that shrinks below.
    const std::set<std::int32_t> service = serviceProcessIDs(input.processes, servicePID);
    const auto isService = [&](const ProcessInfoSnapshot& process) { return service.contains(process.pid); };
    std::erase_if(input.processes, isService);
    std::erase_if(input.processesInside.processes, isService);
}

// The guard's question, read from the machine now; `plist` is the service definition that must be
// gone, if the runner had a service.
RemovalCheckInput removalCheckInput(const CoordinatorCollaborators& c, const DroppedRunner& dropped,
                                    const std::optional<std::filesystem::path>& plist)
{
    // With no `plist` the installed-service field is false whatever is on disk; this is how the
    // check before the stop leaves that question out.
    const RunnerSnapshot& runner = dropped.runner;
    RemovalCheckInput input{runner.rootURL, runner.identity, c.homeDirectory, GitHubRunnerState::unregistered(),
                            plist && c.fileReader->fileExists(*plist), c.processTable->listProcesses()};
    if (!input.expectedIdentity)
        input.expectedIdentity = c.fileReader->identityIfReadable(runner.rootURL); // none: the guard refuses
    // Processes are looked up by the folder's identity, not its path. Without an identity the
    // field keeps its initial value.
    if (input.expectedIdentity)
        input.processesInside = c.processTable->processesWorkingInside(*input.expectedIdentity);
    // A cached GitHub state wins. Without one, only a runner known to be unregistered keeps the
    // unregistered state set above; a runner that is registered or whose registration is not known
    // (an empty optional also differs from false) becomes unknown.
    if (dropped.cachedState)
        input.gitHubState = *dropped.cachedState;
    else if (runner.isRegisteredOnGitHub != std::optional(false))
        input.gitHubState = GitHubRunnerState::unknown(GitHubError::networkError());
    return input;
}

// Why the removal would be refused, asked before its service is stopped and uninstalled. The
// service check waits until the uninstall; the service's own processes end with its stop.
std::optional<FileRemoverError> refusalBeforeStop(const CoordinatorCollaborators& c, const RemovalInputs& inputs)
{
    const RunnerSnapshot& runner = inputs.dropped.runner;
    RemovalCheckInput input = removalCheckInput(c, inputs.dropped, std::nullopt);
    // Only a runner with a service has processes that the coming stop will end; for one without,
    // the process lists stay whole.
    if (runner.launchAgentLabel)
        leaveOutServiceProcesses(input, inputs.servicePID);
    if (auto reason = RemovalGuard::validate(input, *c.fileReader).refusalReason())
        return FileRemoverError::removalRefused(*reason);
    // Asked after the guard, so a guard's refusal is the reason shown when both would object.
    if (auto failure = c.fileRemover->trashUnusableFor(paths::standardized(runner.rootURL)))
        return FileRemoverError::trashFailed(*failure);
    return std::nullopt;
}

// A removal that ended with this banner, and without a change the coordinator must show.
RemovalOutcome removalEndedWith(ResultBanner banner)
{
    return RemovalOutcome{std::move(banner), std::nullopt, false};
}

ResultBanner couldNotRemove(const RunnerSnapshot& runner, const std::exception& error)
{
    return ResultBanner{RemovalTexts::couldNotRemove(runner.name, error), true};
}

// Picks the banner by what the user can do: a command to run by hand comes first if there is one.
// Otherwise `uninstallRan` tells an uninstall that ran and failed from one that gave no result.
ResultBanner uninstallFailure(const CoordinatorCollaborators& c, const RunnerSnapshot& runner, bool uninstallRan)
{
    if (auto command = ActionSupport::byHandCommand(c, runner, ServiceManager::Step::uninstall))
        return ResultBanner{"Could not uninstall service for " + runner.name
                                + ": it needs an administrator. Run this in a terminal, then remove again:",
                            true, *command};
    return ResultBanner{uninstallRan ? "Could not uninstall service for " + runner.name + "." : "Could not remove " + runner.name + ".",
                        true};
}

// Stops and uninstalls the runner's service; the banner of the failure, if it failed. Only the
// uninstall's outcome is examined, not the stop's.
QCoro::Task<std::optional<ResultBanner>> uninstallService(std::shared_ptr<const CoordinatorCollaborators> c,
                                                          RunnerSnapshot runner)
{
    co_await ActionSupport::runIgnoringOutcome(c, ActionSupport::stopServicePlan(*c, runner));
    // Stays empty if building or running the uninstall throws, which keeps that case apart from a
    // command that ran and exited non-zero.
    std::optional<CommandResult> uninstall;
    try {
        uninstall = co_await ActionSupport::run(c, ActionSupport::uninstallServicePlan(*c, runner));
    } catch (const std::exception&) {
    }
    if (!uninstall || uninstall->exitCode != 0)
        co_return uninstallFailure(*c, runner, uninstall.has_value());
    co_return std::nullopt;
}

// The last stage, which asks the guard's question with the whole process lists: a service process
// that outlived the stop now counts like any other.
RemovalOutcome trashFolder(const CoordinatorCollaborators& c, const DroppedRunner& dropped,
                           const std::optional<std::filesystem::path>& plist)
{
    const RunnerSnapshot& runner = dropped.runner;
    try {
        // The input is built here and not passed in, so that it reflects the machine after the
        // uninstall.
        c.fileRemover->trashRunnerFolder(removalCheckInput(c, dropped, plist), *c.fileReader);
    } catch (const std::exception& error) {
        return removalEndedWith(couldNotRemove(runner, error));
    }
    // A call that returns without throwing is not taken as proof. The folder and, for a runner
    // with a service, its definition are looked for again, and either one still there makes the
    // removal partial. Both outcomes from here on ask for a rebuild.
    if (c.fileReader->fileExists(runner.rootURL) || (plist && c.fileReader->fileExists(*plist)))
        return RemovalOutcome{{"Removed " + runner.name + " partially: folder or service plist still exists.", true},
                              std::nullopt, true};
    const std::int64_t size = runner.diskUsage ? runner.diskUsage->totalBytes() : 0;
    return RemovalOutcome{{"Moved " + runner.name + " to the Trash (" + RunnerFormatting::formatSize(size)
                               + "). Empty the Trash to free space.",
                           false},
                          std::nullopt, true};
}

} // namespace

// The parameters are taken by value because the coroutine outlives the call: its frame keeps the
// collaborators and the inputs alive across each suspension, and `runner` refers into that frame.
QCoro::Task<RemovalOutcome> remove(std::shared_ptr<const CoordinatorCollaborators> c, RemovalInputs inputs,
                                   std::function<bool()> wanted)
{
    const RunnerSnapshot& runner = inputs.dropped.runner;
    DropConfirmation confirmation = co_await confirmDropped(c->gitHubClient, inputs.dropped);
    // The caller may have gone while GitHub was being asked. An empty `wanted` means there is
    // nobody to ask, and the flow goes on.
    if (wanted && !wanted())
        co_return RemovalOutcome{};
    // The state GitHub reported goes back with the refusal, so the coordinator can correct what it
    // shows.
    if (!confirmation.dropped)
        co_return RemovalOutcome{
            couldNotRemove(runner, FileRemoverError::removalRefused(RemovalRefusalReason::notUnregisteredOnGitHub)),
            std::move(confirmation.stillRegistered), false};
    if (auto refusal = refusalBeforeStop(*c, inputs))
        co_return removalEndedWith(couldNotRemove(runner, *refusal));
    // Stays empty for a runner without a service, which turns off both later looks for a leftover
    // definition.
    std::optional<std::filesystem::path> plist;
    if (runner.launchAgentLabel) {
        plist = ActionSupport::serviceOf(*c, runner).definitionURL;
        if (auto failure = co_await uninstallService(c, runner))
            co_return removalEndedWith(*std::move(failure));
        // Asked again because the uninstall suspends too. Stopping here leaves the folder in place
        // with the service already uninstalled.
        if (wanted && !wanted())
            co_return RemovalOutcome{};
    }
    co_return trashFolder(*c, inputs.dropped, plist);
}

} // namespace corvane::flows
