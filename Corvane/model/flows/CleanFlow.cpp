// Cleaning runners: stop, wait until nothing runs in the folder, delete under the guard, restart.
#include "model/flows/CleanFlow.h"

#include "filesystem/FileSystemReader.h"
#include "filesystem/Paths.h"
#include "model/ActionSupport.h"
#include "model/BackgroundWork.h"
#include "model/CoordinatorCollaborators.h"
#include "process/RunnerProcessesInFolder.h"
#include "safety/CleanupGuard.h"
#include "safety/CleanupPlanBuilder.h"
#include "state/RunnerOffers.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <set>

namespace corvane::flows {
namespace {

constexpr int maxProcessReads = 50;
// Starting takes longer than stopping: the service's program starts the listener, which then
// connects; a runner that is not back after this many reads (about 20 seconds) is reported.
constexpr int maxReadsUntilBack = 100;
constexpr std::chrono::milliseconds pauseBetweenReads{200};

using Collaborators = std::shared_ptr<const CoordinatorCollaborators>;
using ProcessList = std::vector<ProcessInfoSnapshot>;
// One reporting for every step of a clean, so a callback that keeps state sees all of them.
using Reporting = std::shared_ptr<const CleanReporting>;

std::string position(std::size_t index, std::size_t count)
{
    return "(" + std::to_string(index + 1) + "/" + std::to_string(count) + ")";
}

void show(const Reporting& reporting, std::string text)
{
    if (reporting->progress)
        reporting->progress(std::move(text));
}

bool wanted(const Reporting& reporting)
{
    return !reporting->wanted || reporting->wanted();
}

// Reads the process table until a reading satisfies `done`, at most `maxReads` times with a pause
// between two readings: true when it did.
QCoro::Task<bool> readUntil(Collaborators c, int maxReads, std::function<bool(const ProcessList&)> done)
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
QCoro::Task<bool> waitUntilStopped(Collaborators c, std::filesystem::path rootURL)
{
    std::function<bool(const ProcessList&)> stopped = [rootURL](const ProcessList& processes) {
        return !runnerProcessesRunIn(rootURL, processes);
    };
    const bool done = co_await readUntil(std::move(c), maxProcessReads, std::move(stopped));
    co_return done;
}

// Until the runner's listener is back: the same listener in two readings in a row, so a program
// that exits at once (or a crash loop between two of its restarts) is not taken for it.
QCoro::Task<bool> waitUntilBack(Collaborators c, std::filesystem::path rootURL)
{
    std::function<bool(const ProcessList&)> back = [rootURL, previous = std::set<std::int32_t>()](
                                                       const ProcessList& processes) mutable {
        std::set<std::int32_t> listeners = runnerListenersIn(rootURL, processes);
        const bool again = std::any_of(listeners.begin(), listeners.end(),
                                       [&](std::int32_t pid) { return previous.contains(pid); });
        previous = std::move(listeners);
        return again;
    };
    const bool done = co_await readUntil(std::move(c), maxReadsUntilBack, std::move(back));
    co_return done;
}

// The runner folder as the cleanup guard judges it, links resolved: where its programs run from too.
std::filesystem::path runnerFolder(const CoordinatorCollaborators& c, const RunnerSnapshot& runner)
{
    return CleanupGuard::judgedFolder(runner.rootURL, *c.fileReader);
}

// A runner that cannot be paused runs on while only its old logs are asked for: the guards then
// decide which of them may go. Everything else waits until no runner process runs in the folder.
bool waitsForQuiet(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    const bool onlyOldLogs = !sections.empty() && sections == std::set<CleanupSection>{CleanupSection::oldLogs};
    return !(RunnerOffers::cannotBePaused(runner) && onlyOldLogs);
}

// None when the folder cannot be read: the guard then refuses every item of this runner.
std::optional<FileIdentity> expectedIdentity(const CoordinatorCollaborators& c, const RunnerSnapshot& runner)
{
    return runner.identity ? runner.identity : c.fileReader->identityIfReadable(runner.rootURL);
}

QCoro::Task<CleanTally> deleteCleanupItems(Collaborators c, RunnerToClean order, Reporting reporting)
{
    const RunnerSnapshot& runner = order.runner;
    CleanTally tally;
    const std::optional<FileIdentity> identity = expectedIdentity(*c, runner);
    // Planned below the folder the guard judges by, the only path it lets items through by.
    const CleanupPlan plan = CleanupPlanBuilder::build(runnerFolder(*c, runner),
                                                       runner.workFolderName, order.sections, *c->fileReader);
    const std::size_t count = plan.itemsToDelete.size();
    for (std::size_t j = 0; j < count && wanted(reporting); ++j) {
        const std::filesystem::path& item = plan.itemsToDelete[j];
        show(reporting, "Cleaning " + runner.name + ": " + paths::lastPathComponent(item) + " " + position(j, count));
        CleanItem step{item, runner.rootURL, runner.workFolderName, identity, c->processTable, c->fileRemover, c->fileReader};
        // One item at a time, so at most one deletion is in flight. The future is named before it
        // is awaited: GCC 12 destroys a lambda's captures twice when the lambda is a temporary of
        // the awaited expression.
        QFuture<CleanItemOutcome> cleaning = QtConcurrent::run([step = std::move(step)] { return cleanItem(step); });
        const CleanItemOutcome outcome = co_await cleaning;
        tally.freedBytes += outcome.freedBytes;
        if (!outcome.deleted)
            ++tally.skippedItems;
    }
    co_return tally;
}

// Starts the stopped service again and waits for its listener: false when either fails.
QCoro::Task<bool> restart(Collaborators c, RunnerSnapshot runner, Reporting reporting)
{
    show(reporting, "Restarting " + runner.name);
    if (!co_await ActionSupport::runSucceeded(c, ActionSupport::startServicePlan(*c, runner)))
        co_return false;
    show(reporting, "Waiting for " + runner.name + " to come back");
    const bool back = co_await waitUntilBack(c, runnerFolder(*c, runner));
    co_return back;
}

QCoro::Task<CleanTally> cleanRunner(Collaborators c, RunnerToClean order, std::string position, Reporting reporting)
{
    const RunnerSnapshot& runner = order.runner;
    CleanTally tally;
    // Only an idle runner under its own service can be stopped here; an offline one needs no stop.
    const bool mayStop = runner.localState.isIdle() && !runner.startedByHand && runner.launchAgentLabel;
    if (mayStop) {
        show(reporting, "Stopping " + runner.name + " " + position);
        if (!co_await ActionSupport::runSucceeded(c, ActionSupport::stopServicePlan(*c, runner))) {
            tally.didNotStop.push_back(runner.name);
            co_return tally;
        }
    }
    bool quiet = true;
    if (waitsForQuiet(runner, order.sections)) {
        show(reporting, "Waiting for " + runner.name + " to stop");
        quiet = co_await waitUntilStopped(c, runnerFolder(*c, runner));
    }
    if (!quiet)
        tally.didNotStop.push_back(runner.name);
    else if (wanted(reporting))
        tally += co_await deleteCleanupItems(c, order, reporting);
    // The service is started again even when whoever asked went away meanwhile.
    if (mayStop) {
        const bool back = co_await restart(c, runner, reporting);
        if (!back)
            tally.failedToRestart.push_back(runner.name);
    }
    co_return tally;
}

} // namespace

CleanOrder cleanOrder(std::vector<RunnerSnapshot> runners, const std::set<CleanupSection>& sections)
{
    CleanOrder order;
    for (RunnerSnapshot& runner : runners)
        order.push_back({std::move(runner), sections});
    return order;
}

CleanOrder inactiveCleanOrder(std::vector<RunnerSnapshot> runners, bool includeOldLogs)
{
    CleanOrder order;
    for (RunnerSnapshot& runner : runners) {
        if (RunnerOffers::worthCleaning(RunnerOffers::inactiveCleanFreedBytes(runner, includeOldLogs))) {
            std::set<CleanupSection> sections = RunnerOffers::inactiveCleanSections(runner, includeOldLogs);
            order.push_back({std::move(runner), std::move(sections)});
        }
    }
    return order;
}

QCoro::Task<CleanOutcome> clean(Collaborators collaborators, CleanOrder order, CleanReporting reporting)
{
    const Reporting shared = std::make_shared<const CleanReporting>(std::move(reporting));
    CleanTally tally;
    for (std::size_t i = 0; i < order.size() && wanted(shared); ++i)
        tally += co_await cleanRunner(collaborators, order[i], position(i, order.size()), shared);
    co_return CleanOutcome{tally, cleanBanner(tally)};
}

} // namespace corvane::flows
