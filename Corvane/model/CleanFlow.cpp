// Cleaning runners: stop, wait until nothing runs in the folder, delete under the guard, restart.
#include "model/PopoverViewModel.h"

#include "filesystem/Paths.h"
#include "model/ActionSupport.h"
#include "model/BackgroundWork.h"
#include "model/CleanSteps.h"
#include "safety/CleanupPlanBuilder.h"
#include "state/RunnerOffers.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <functional>
#include <set>

namespace corvane {
namespace {

constexpr int maxProcessReads = 50;
// Starting takes longer than stopping: the service's program starts the listener, which then
// connects; a runner that is not back after this many reads (about 20 seconds) is reported.
constexpr int maxReadsUntilBack = 100;
constexpr std::chrono::milliseconds pauseBetweenReads{200};

std::string position(std::size_t index, std::size_t count)
{
    return "(" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
}

using ProcessList = std::vector<ProcessInfoSnapshot>;

// Reads the process table until a reading satisfies `done`, at most `maxReads` times with a pause
// between two readings: true when it did. Touches nothing of the coordinator.
QCoro::Task<bool> readUntil(std::shared_ptr<const CoordinatorCollaborators> c, int maxReads,
                            std::function<bool(const ProcessList&)> done)
{
    for (int attempt = 0;; ++attempt) {
        // Named before use: GCC 12 mishandles a co_await inside a call's arguments.
        const ProcessList processes = co_await takeWhenFinished(readProcesses(c));
        if (done(processes))
            co_return true;
        if (attempt + 1 >= maxReads)
            co_return false;
        co_await c->sleep(pauseBetweenReads);
    }
}

// Until no listener or worker runs in the folder.
QCoro::Task<bool> waitUntilStopped(std::shared_ptr<const CoordinatorCollaborators> c, std::filesystem::path rootURL)
{
    std::function<bool(const ProcessList&)> stopped = [rootURL](const ProcessList& processes) {
        return !CleanSteps::runnerProcessesRunIn(rootURL, processes);
    };
    const bool done = co_await readUntil(std::move(c), maxProcessReads, std::move(stopped));
    co_return done;
}

// Until the runner's listener is back: the same listener in two readings in a row, so a program
// that exits at once (or a crash loop between two of its restarts) is not taken for it.
QCoro::Task<bool> waitUntilBack(std::shared_ptr<const CoordinatorCollaborators> c, std::filesystem::path rootURL)
{
    std::function<bool(const ProcessList&)> back = [rootURL, previous = std::set<std::int32_t>()](
                                                       const ProcessList& processes) mutable {
        std::set<std::int32_t> listeners = CleanSteps::listenersIn(rootURL, processes);
        const bool again = std::any_of(listeners.begin(), listeners.end(),
                                       [&](std::int32_t pid) { return previous.contains(pid); });
        previous = std::move(listeners);
        return again;
    };
    const bool done = co_await readUntil(std::move(c), maxReadsUntilBack, std::move(back));
    co_return done;
}

// A runner that cannot be paused runs on while only its old logs are asked for: the guards then
// decide which of them may go. Everything else waits until no runner process runs in the folder.
bool waitsForQuiet(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    const bool onlyOldLogs = !sections.empty() && sections == std::set<CleanupSection>{CleanupSection::oldLogs};
    return !(RunnerOffers::cannotBePaused(runner) && onlyOldLogs);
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
    CleanOrder order;
    for (RunnerSnapshot& runner : runners)
        order.emplace_back(std::move(runner), sections);
    return cleanEach(std::move(order));
}

QCoro::Task<> PopoverViewModel::cleanInactive(RunnerList runners, bool includeOldLogs)
{
    CleanOrder order;
    for (RunnerSnapshot& runner : runners) {
        if (RunnerOffers::worthCleaning(RunnerOffers::inactiveCleanFreedBytes(runner, includeOldLogs))) {
            std::set<CleanupSection> sections = RunnerOffers::inactiveCleanSections(runner, includeOldLogs);
            order.emplace_back(std::move(runner), std::move(sections));
        }
    }
    return cleanEach(std::move(order));
}

QCoro::Task<> PopoverViewModel::cleanEach(CleanOrder order)
{
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    CleanSteps::Tally tally;
    for (std::size_t i = 0; i < order.size(); ++i) {
        tally += co_await cleanRunner(order[i].first, position(i, order.size()), order[i].second);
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
        if (!co_await ActionSupport::runSucceeded(c, ActionSupport::stopServicePlan(*c, *runner.launchAgentLabel))) {
            tally.didNotStop.push_back(runner.name);
            co_return tally;
        }
    }
    bool quiet = true;
    if (waitsForQuiet(runner, sections)) {
        if (self)
            setCleanProgressText("Waiting for " + runner.name + " to stop");
        quiet = co_await waitUntilStopped(c, CleanSteps::resolvedFolder(*c->fileReader, runner.rootURL));
    }
    if (!quiet)
        tally.didNotStop.push_back(runner.name);
    else if (self)
        tally += co_await deleteCleanupItems(runner, sections);
    // The service is started again even when the coordinator went away meanwhile.
    if (mayStop) {
        if (self)
            setCleanProgressText("Restarting " + runner.name);
        const auto start = ActionSupport::startServicePlan(*c, *runner.launchAgentLabel);
        bool back = co_await ActionSupport::runSucceeded(c, start);
        if (back) {
            if (self)
                setCleanProgressText("Waiting for " + runner.name + " to come back");
            back = co_await waitUntilBack(c, CleanSteps::resolvedFolder(*c->fileReader, runner.rootURL));
        }
        if (!back)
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
    // Planned below the resolved folder, the only path the guard lets items through by.
    const CleanupPlan plan = CleanupPlanBuilder::build(CleanSteps::resolvedFolder(*c->fileReader, runner.rootURL),
                                                       runner.workFolderName, sections, *c->fileReader);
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
