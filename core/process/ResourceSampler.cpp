#include "process/ResourceSampler.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"

#include <deque>
#include <unordered_set>

namespace corvane {
namespace {

// The listener and the worker: the first process of each name whose executable lies inside the
// folder (below it, or the folder's own path). The executable path is taken as listed.
struct RunnerProcesses {
    const ProcessInfoSnapshot* listener = nullptr;
    const ProcessInfoSnapshot* worker = nullptr;
};

RunnerProcesses findRunnerProcesses(const ProcessIndex& processes, const std::filesystem::path& rootURL)
{
    const std::string root = paths::standardized(rootURL).native();
    const std::string prefix = paths::folderPrefix(root);
    RunnerProcesses found;
    for (const ProcessInfoSnapshot* process : processes.runnerPrograms()) {
        const std::string& path = process->executablePath;
        if (!path.starts_with(prefix) && path != root)
            continue;
        std::string name = paths::lastPathComponent(path);
        if (!found.listener && name == RunnerFolderLayout::listenerProgramName)
            found.listener = process;
        else if (!found.worker && name == RunnerFolderLayout::workerProgramName)
            found.worker = process;
        if (found.listener && found.worker)
            break;
    }
    return found;
}

// Whether `pid` is `ancestor` or lies below it in the parent links. The first occurrence of a
// repeated id counts, and a loop in the links answers no.
bool isSelfOrDescendant(std::int32_t pid, std::int32_t ancestor, const ProcessIndex& processes)
{
    if (pid == ancestor)
        return true;
    std::unordered_set<std::int32_t> visited;
    for (std::int32_t current = pid;;) {
        const std::optional<std::int32_t> parent = processes.parentOf(current);
        if (!parent || *parent <= 0 || !visited.insert(current).second)
            return false;
        if (*parent == ancestor)
            return true;
        current = *parent;
    }
}

bool isStartedByHand(const RunnerSamplingTarget& target, const ProcessInfoSnapshot* listener,
                     const ProcessIndex& processes)
{
    if (!listener)
        return false;
    return !target.hasLaunchAgent || !target.launchdPID || !isSelfOrDescendant(listener->pid, *target.launchdPID, processes);
}

// The worker, then its descendants breadth first; no process twice. A later occurrence of a
// repeated id replaces an earlier one.
std::vector<const ProcessInfoSnapshot*> jobProcessTree(std::int32_t rootPID, const ProcessIndex& processes)
{
    std::vector<const ProcessInfoSnapshot*> tree{processes.lastWithID(rootPID)};
    std::unordered_set<std::int32_t> visited{rootPID};
    std::deque<std::int32_t> queue{rootPID};
    while (!queue.empty()) {
        const std::span<const std::int32_t> children = processes.childrenOf(queue.front());
        queue.pop_front();
        for (std::int32_t child : children) {
            if (visited.insert(child).second) {
                tree.push_back(processes.lastWithID(child));
                queue.push_back(child);
            }
        }
    }
    return tree;
}

// CPU seconds used since the previous sample by the processes both samples saw. A counter that
// went backwards belongs to a reused process id and counts nothing.
double cpuSecondsSince(const std::vector<const ProcessInfoSnapshot*>& tree,
                       const std::unordered_map<std::int32_t, double>& previousTimes)
{
    double delta = 0;
    for (const ProcessInfoSnapshot* process : tree) {
        auto previous = previousTimes.find(process->pid);
        if (previous != previousTimes.end() && process->cpuTimeSeconds >= previous->second)
            delta += process->cpuTimeSeconds - previous->second;
    }
    return delta;
}

} // namespace

ResourceSample ResourceSampler::sample(const RunnerSamplingTarget& target, std::span<const ProcessInfoSnapshot> processes,
                                       Date at)
{
    return sample(target, ProcessIndex(processes), at);
}

ResourceSample ResourceSampler::sample(const RunnerSamplingTarget& target, const ProcessIndex& processes, Date at)
{
    RunnerProcesses found = findRunnerProcesses(processes, target.rootURL);
    bool startedByHand = isStartedByHand(target, found.listener, processes);
    if (!found.worker) {
        // The job is over: the next one starts a fresh history.
        previousByRunnerID_.erase(target.runnerID);
        return {LocalRunnerState::from(found.listener != nullptr, std::nullopt), std::nullopt, 0, 0, startedByHand, {}};
    }
    ResourceSample result = sampleJob(target.runnerID, *found.worker, processes, at);
    result.startedByHand = startedByHand;
    return result;
}

ResourceSample ResourceSampler::sampleJob(const std::string& runnerID, const ProcessInfoSnapshot& worker,
                                          const ProcessIndex& processes, Date at)
{
    std::vector<const ProcessInfoSnapshot*> tree = jobProcessTree(worker.pid, processes);
    std::uint64_t memoryBytes = 0; // wraps on overflow, as unsigned addition does
    std::unordered_map<std::int32_t, double> cpuTimes;
    cpuTimes.reserve(tree.size());
    for (const ProcessInfoSnapshot* process : tree) {
        memoryBytes += process->footprintBytes;
        cpuTimes.emplace(process->pid, process->cpuTimeSeconds);
    }

    std::optional<double> cpuPercent;
    std::vector<double> history;
    if (auto previous = previousByRunnerID_.find(runnerID); previous != previousByRunnerID_.end()) {
        history = std::move(previous->second.history);
        double elapsed = secondsBetween(previous->second.timestamp, at);
        // A clock that did not advance gives no rate and leaves the history as it was.
        if (elapsed > 0) {
            cpuPercent = cpuSecondsSince(tree, previous->second.cpuTimesByPID) / elapsed * 100.0;
            appendToHistory(history, *cpuPercent);
        }
    }
    previousByRunnerID_.insert_or_assign(runnerID, PreviousSample{at, std::move(cpuTimes), history});
    return {LocalRunnerState::busy(worker.startTime), cpuPercent, memoryBytes, static_cast<int>(tree.size()), false,
            std::move(history)};
}

void ResourceSampler::appendToHistory(std::vector<double>& history, double value) const
{
    history.push_back(value);
    if (history.size() > maxHistoryCount_)
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(maxHistoryCount_));
}

} // namespace corvane
