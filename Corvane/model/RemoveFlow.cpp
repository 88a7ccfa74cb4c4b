// Removing a runner GitHub dropped: its service uninstalled, its folder moved to the Trash. Every
// check that does not need the service gone (the guard's, and whether the Trash can take the
// folder) runs before anything is stopped, so a removal that would be refused changes nothing.
#include "model/PopoverViewModel.h"

#include "filesystem/Paths.h"
#include "model/ActionSupport.h"
#include "model/FileRemoving.h"
#include "model/RemovalTexts.h"
#include "process/ProcessIndex.h"
#include "process/ProcessesInsideFolder.h"
#include "safety/RemovalGuard.h"
#include "services/CommandRunning.h"
#include "services/FileRemoverError.h"
#include "state/RunnerFormatting.h"

#include <QPointer>

#include <set>

namespace corvane {
namespace {

// The service's main process and everything below it, which stopping the service ends. Whatever
// else runs from the folder or works in it stays in the check.
std::set<std::int32_t> serviceProcessIDs(const std::vector<ProcessInfoSnapshot>& processes,
                                         std::optional<std::int32_t> servicePID)
{
    std::set<std::int32_t> service;
    // Without a pid the set stays empty, so no process is left out of the check.
    if (!servicePID)
        return service;
    const ProcessIndex index(processes);
    std::vector<std::int32_t> pending = {*servicePID};
    while (!pending.empty()) {
        const std::int32_t pid = pending.back();
        pending.pop_back();
        // The insert fails for a pid already collected, so a loop in the parent links cannot keep
        // the walk going.
        if (service.insert(pid).second)
            for (std::int32_t child : index.childrenOf(pid))
                pending.push_back(child);
    }
    return service;
}

void leaveOutServiceProcesses(RemovalCheckInput& input, std::optional<std::int32_t> servicePID)
{
    // Collected before either list is changed: the walk needs the full process list to find the
    // children.
    const std::set<std::int32_t> service = serviceProcessIDs(input.processes, servicePID);
    const auto isService = [&](const ProcessInfoSnapshot& process) { return service.contains(process.pid); };
    std::erase_if(input.processes, isService);
    std::erase_if(input.processesInside.processes, isService);
}

} // namespace

// Reads the process table and the plist anew at each call, because remove needs this input twice:
// before the service is stopped and again just before the folder is moved. Without a plist its
// existence flag is false.
RemovalCheckInput PopoverViewModel::removalCheckInput(const RunnerSnapshot& runner,
                                                      const std::optional<std::filesystem::path>& plist) const
{
    const CoordinatorCollaborators& c = *collaborators_;
    RemovalCheckInput input{runner.rootURL, runner.identity, c.homeDirectory, GitHubRunnerState::unregistered(),
                            plist && c.fileReader->fileExists(*plist), c.processTable->listProcesses()};
    // The identity in the snapshot wins; the folder is read only when the snapshot has none.
    if (!input.expectedIdentity) {
        try {
            input.expectedIdentity = c.fileReader->fileIdentity(runner.rootURL);
        } catch (const std::exception&) {
            // no identity: the guard refuses
        }
    }
    if (input.expectedIdentity)
        input.processesInside = c.processTable->processesWorkingInside(*input.expectedIdentity);
    // The state starts as unregistered and stays so only when nothing is cached and the snapshot
    // says exactly false. A cached state replaces it, and a flag that was never set differs from
    // optional(false), so it becomes unknown instead of passing for unregistered.
    if (auto cached = caches_.gitHubStates.find(runner.id); cached != caches_.gitHubStates.end())
        input.gitHubState = cached->second;
    else if (runner.isRegisteredOnGitHub != std::optional(false))
        input.gitHubState = GitHubRunnerState::unknown(GitHubError::networkError());
    return input;
}

std::optional<FileRemoverError> PopoverViewModel::removalRefusalBeforeStop(const RunnerSnapshot& runner) const
{
    // The service check waits until the uninstall; the service's own processes end with its stop.
    const CoordinatorCollaborators& c = *collaborators_;
    RemovalCheckInput input = removalCheckInput(runner, std::nullopt);
    // This is the pid from the last status pass, not a fresh reading. With no cached status
    // nothing is left out, and the service's own processes count like any others.
    const auto status = CoordinatorCaches::lookUp(caches_.launchdStatus, runner.id);
    if (runner.launchAgentLabel)
        leaveOutServiceProcesses(input, status ? status->pid : std::nullopt);
    if (auto reason = RemovalGuard::validate(input, *c.fileReader).refusalReason())
        return FileRemoverError::removalRefused(*reason);
    // Asked only once the guard has agreed, so a guard refusal is the one reported when both would
    // apply.
    if (auto failure = c.fileRemover->trashUnusableFor(paths::standardized(runner.rootURL)))
        return FileRemoverError::trashFailed(*failure);
    return std::nullopt;
}

// Takes the runner by value, since a reference could dangle once the coroutine is suspended. The
// order is fixed: GitHub's answer, the checks that change nothing, stop, uninstall, then the
// folder.
QCoro::Task<> PopoverViewModel::remove(RunnerSnapshot runner)
{
    // The view model may be destroyed during a wait, so self is tested before members are used
    // again, while c keeps the collaborators alive on its own.
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    // From here on each exit with the view model still alive goes through finishAction, which
    // clears this flag; an exit that skipped it would leave the action in progress.
    setActionInProgress(true);
    const bool dropped = co_await gitHubConfirmsDropped(runner);
    if (!self)
        co_return;
    if (!dropped) {
        showResult(RemovalTexts::couldNotRemove(
                       runner.name, FileRemoverError::removalRefused(RemovalRefusalReason::notUnregisteredOnGitHub)),
                   true);
        finishAction();
        co_return;
    }
    if (auto refusal = removalRefusalBeforeStop(runner)) {
        showResult(RemovalTexts::couldNotRemove(runner.name, *refusal), true);
        finishAction();
        co_return;
    }
    // Stays empty for a runner without a service, which makes the later plist checks pass over it.
    std::optional<std::filesystem::path> plist;
    if (runner.launchAgentLabel) {
        plist = ActionSupport::serviceOf(*c, runner).definitionURL;
        // A failed stop does not end the removal; the uninstall result below decides. Self is not
        // tested between the two, as both steps use only c and the runner copy, so the uninstall
        // is still attempted if the view model goes away.
        co_await ActionSupport::runIgnoringOutcome(c, ActionSupport::stopServicePlan(*c, runner));
        std::optional<CommandResult> uninstall;
        try {
            uninstall = co_await ActionSupport::run(c, ActionSupport::uninstallServicePlan(*c, runner));
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        // Empty means the uninstall threw, a nonzero code that it ran and failed. Either way the
        // folder has not been touched yet.
        if (!uninstall || uninstall->exitCode != 0) {
            showUninstallFailure(runner, uninstall.has_value());
            finishAction();
            co_return;
        }
    }
    finishRemoval(runner, plist);
}

// When there is a command to run by hand, the banner carries it; otherwise the wording depends on
// whether the uninstall ran at all.
void PopoverViewModel::showUninstallFailure(const RunnerSnapshot& runner, bool uninstallRan)
{
    if (auto command = ActionSupport::byHandCommand(*collaborators_, runner, ServiceManager::Step::uninstall))
        setResultBanner(ResultBanner{"Could not uninstall service for " + runner.name
                                         + ": it needs an administrator. Run this in a terminal, then remove again:",
                                     true, *command});
    else
        showResult(uninstallRan ? "Could not uninstall service for " + runner.name + "." : "Could not remove " + runner.name + ".",
                   true);
}

void PopoverViewModel::finishRemoval(const RunnerSnapshot& runner, const std::optional<std::filesystem::path>& plist)
{
    const CoordinatorCollaborators& c = *collaborators_;
    try {
        // The input is gathered again because processes may have started since the first check.
        // This time no service process is left out: one that survived the stop counts.
        c.fileRemover->trashRunnerFolder(removalCheckInput(runner, plist), *c.fileReader);
    } catch (const std::exception& error) {
        showResult(RemovalTexts::couldNotRemove(runner.name, error), true);
        finishAction();
        return;
    }
    // A call that did not throw is not taken as proof; the folder and the plist are both looked
    // for again.
    const bool partial = c.fileReader->fileExists(runner.rootURL) || (plist && c.fileReader->fileExists(*plist));
    // The runner refers to the copy held by remove, so rebuilding the list does not invalidate it
    // for the messages below.
    rebuildNow();
    if (partial) {
        showResult("Removed " + runner.name + " partially: folder or service plist still exists.", true);
    } else {
        // The size comes from the snapshot taken before the removal, and is 0 when the runner was
        // never measured.
        const std::int64_t size = runner.diskUsage ? runner.diskUsage->totalBytes() : 0;
        showResult("Moved " + runner.name + " to the Trash (" + RunnerFormatting::formatSize(size)
                       + "). Empty the Trash to free space.",
                   false);
    }
    finishAction();
}

} // namespace corvane
