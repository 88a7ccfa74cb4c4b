// Removing a runner GitHub dropped: its service uninstalled, its folder moved to the Trash.
#include "model/PopoverViewModel.h"

#include "model/ActionSupport.h"
#include "model/FileRemoving.h"
#include "services/CommandRunning.h"
#include "state/RunnerFormatting.h"

#include <QPointer>

namespace corvane {

RemovalCheckInput PopoverViewModel::removalCheckInput(const RunnerSnapshot& runner,
                                                      const std::optional<std::filesystem::path>& plist) const
{
    const CoordinatorCollaborators& c = *collaborators_;
    RemovalCheckInput input{runner.rootURL, runner.identity, c.homeDirectory, GitHubRunnerState::unregistered(),
                            plist && c.fileReader->fileExists(*plist), c.processTable->listProcesses()};
    if (!input.expectedIdentity) {
        try {
            input.expectedIdentity = c.fileReader->fileIdentity(runner.rootURL);
        } catch (const std::exception&) {
            // no identity: the guard refuses
        }
    }
    if (auto cached = caches_.gitHubStates.find(runner.id); cached != caches_.gitHubStates.end())
        input.gitHubState = cached->second;
    else if (runner.isRegisteredOnGitHub != std::optional(false))
        input.gitHubState = GitHubRunnerState::unknown(GitHubError::networkError());
    return input;
}

QCoro::Task<> PopoverViewModel::remove(RunnerSnapshot runner)
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    setActionInProgress(true);
    std::optional<std::filesystem::path> plist;
    if (runner.launchAgentLabel) {
        plist = ActionSupport::serviceOf(*c, runner).definitionURL;
        co_await ActionSupport::runIgnoringOutcome(c, ActionSupport::stopServicePlan(*c, runner));
        std::optional<CommandResult> uninstall;
        try {
            uninstall = co_await ActionSupport::run(c, ActionSupport::uninstallServicePlan(*c, runner));
        } catch (const std::exception&) {
        }
        if (!self)
            co_return;
        if (!uninstall || uninstall->exitCode != 0) {
            showUninstallFailure(runner, uninstall.has_value());
            finishAction();
            co_return;
        }
    }
    finishRemoval(runner, plist);
}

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
        c.fileRemover->trashRunnerFolder(removalCheckInput(runner, plist), *c.fileReader);
    } catch (const std::exception&) {
        showResult("Could not remove " + runner.name + ".", true);
        finishAction();
        return;
    }
    const bool partial = c.fileReader->fileExists(runner.rootURL) || (plist && c.fileReader->fileExists(*plist));
    rebuildNow();
    if (partial) {
        showResult("Removed " + runner.name + " partially: folder or service plist still exists.", true);
    } else {
        const std::int64_t size = runner.diskUsage ? runner.diskUsage->totalBytes() : 0;
        showResult("Moved " + runner.name + " to the Trash (" + RunnerFormatting::formatSize(size)
                       + "). Empty the Trash to free space.",
                   false);
    }
    finishAction();
}

} // namespace corvane
