// Cleaning runners: stop, wait until nothing runs in the folder, delete under the guard, restart.
#include "model/PopoverViewModel.h"

#include "filesystem/Paths.h"
#include "model/ActionSupport.h"
#include "model/BackgroundWork.h"
#include "model/CleanSteps.h"
#include "safety/CleanupPlanBuilder.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {
namespace {

constexpr int maxProcessReads = 50;
constexpr std::chrono::milliseconds pauseBetweenReads{200};

std::string position(std::size_t index, std::size_t count)
{
    return "(" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
}

// Reads the process table until no listener or worker runs in the folder: true when that
// happened within the allowed reads. Touches nothing of the coordinator.
QCoro::Task<bool> waitUntilStopped(std::shared_ptr<const CoordinatorCollaborators> c, std::filesystem::path rootURL)
{
    for (int attempt = 0;; ++attempt) {
        const auto processes = co_await takeWhenFinished(readProcesses(c));
        if (!CleanSteps::runnerProcessesRunIn(rootURL, processes))
            co_return true;
        if (attempt + 1 >= maxProcessReads)
            co_return false;
        co_await c->sleep(pauseBetweenReads);
    }
}

std::optional<FileIdentity> expectedIdentity(const CoordinatorCollaborators& c, const RunnerSnapshot& runner)
{
    if (runner.identity)
        return runner.identity;
    try {
        return c.fileReader->fileIdentity(runner.rootURL);
    } catch (const std::exception&) {
        return std::nullopt; // the guard then refuses every item of this runner
    }
}

} // namespace

QCoro::Task<> PopoverViewModel::clean(RunnerList runners, std::set<CleanupSection> sections)
{
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    CleanSteps::Tally tally;
    for (std::size_t i = 0; i < runners.size(); ++i) {
        tally += co_await cleanRunner(runners[i], position(i, runners.size()), sections);
        if (!self)
            co_return;
    }
    caches_.diskUsage.clear();
    rebuildNow();
    setResultBanner(CleanSteps::summary(tally));
    finishAction();
    setCleanProgressText(std::nullopt);
}

QCoro::Task<CleanSteps::Tally> PopoverViewModel::cleanRunner(RunnerSnapshot runner, std::string position,
                                                             std::set<CleanupSection> sections)
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    CleanSteps::Tally tally;
    // Only an idle runner under its own service can be stopped here; an offline one needs no stop.
    const bool mayStop = runner.localState.isIdle() && !runner.startedByHand && runner.launchAgentLabel;
    if (mayStop) {
        setCleanProgressText("Stopping " + runner.name + " " + position);
        if (!co_await ActionSupport::runSucceeded(c, ActionSupport::stopServicePlan(*c, runner))) {
            tally.didNotStop.push_back(runner.name);
            co_return tally;
        }
    }
    if (self)
        setCleanProgressText("Waiting for " + runner.name + " to stop");
    const bool quiet = co_await waitUntilStopped(c, runner.rootURL);
    if (!quiet)
        tally.didNotStop.push_back(runner.name);
    else if (self)
        tally += co_await deleteCleanupItems(runner, sections);
    // The service is started again even when the coordinator went away meanwhile.
    if (mayStop) {
        if (self)
            setCleanProgressText("Restarting " + runner.name);
        const auto start = ActionSupport::startServicePlan(*c, runner);
        if (!co_await ActionSupport::runSucceeded(c, start))
            tally.failedToRestart.push_back(runner.name);
    }
    co_return tally;
}

QCoro::Task<CleanSteps::Tally> PopoverViewModel::deleteCleanupItems(RunnerSnapshot runner,
                                                                    std::set<CleanupSection> sections)
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    CleanSteps::Tally tally;
    const std::optional<FileIdentity> identity = expectedIdentity(*c, runner);
    const CleanupPlan plan = CleanupPlanBuilder::build(runner.rootURL, runner.workFolderName, sections, *c->fileReader);
    const std::size_t count = plan.itemsToDelete.size();
    for (std::size_t j = 0; j < count && self; ++j) {
        const std::filesystem::path& item = plan.itemsToDelete[j];
        setCleanProgressText("Cleaning " + runner.name + ": " + paths::lastPathComponent(item) + " " + position(j, count));
        CleanItemContext context{item, runner.rootURL, runner.workFolderName, identity, true,
                                 c->processTable, c->fileRemover, c->fileReader};
        // One item at a time, so at most one deletion is in flight. The future is named before it
        // is awaited (see measureStaleDiskUsage).
        QFuture<CleanSteps::ItemOutcome> cleaning
            = QtConcurrent::run([context = std::move(context)] { return CleanSteps::cleanItem(context); });
        const CleanSteps::ItemOutcome outcome = co_await cleaning;
        tally.freedBytes += outcome.freedBytes;
        if (!outcome.deleted)
            ++tally.skippedItems;
    }
    co_return tally;
}

} // namespace corvane
