#pragma once

#include "common/Date.h"
#include "process/LocalRunnerState.h"
#include "process/ProcessIndex.h"
#include "process/ProcessInfoSnapshot.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// Which runner to sample.
struct RunnerSamplingTarget {
    std::string runnerID;
    std::filesystem::path rootURL;
    bool hasLaunchAgent = false;
    std::optional<std::int32_t> launchdPID; // absent when the service is not running or unreadable

    bool operator==(const RunnerSamplingTarget&) const = default;
};

// What one reading of the process table says about one runner's processes.
struct ResourceSample {
    LocalRunnerState localState = LocalRunnerState::offline();
    std::optional<double> cpuPercent; // of the job's processes since the previous sample; 100 is one core
    std::uint64_t memoryBytes = 0;    // footprints of the job's processes
    int processCount = 0;             // the worker and all its descendants
    bool startedByHand = false;       // a listener runs, but not under the runner's service
    std::vector<double> cpuHistory;   // the current job's CPU values, oldest first

    bool operator==(const ResourceSample&) const = default;
};

// Turns readings of the process table into CPU, memory and state per runner. CPU use is a rate,
// so the sampler remembers each busy runner's previous CPU times and history: the core's only
// stateful object, with one owner and not thread-safe.
class ResourceSampler {
public:
    explicit ResourceSampler(std::size_t maxHistoryCount) : maxHistoryCount_(maxHistoryCount) {}

    // Updates the memory of `target.runnerID` only. `at` is the caller's clock. Never fails.
    ResourceSample sample(const RunnerSamplingTarget& target, std::span<const ProcessInfoSnapshot> processes, Date at);
    // The same from an index of the reading, which a caller sampling many runners builds once.
    ResourceSample sample(const RunnerSamplingTarget& target, const ProcessIndex& processes, Date at);

    std::size_t maxHistoryCount() const { return maxHistoryCount_; }
    // True exactly when the runner's last sample found a worker.
    bool remembers(const std::string& runnerID) const { return previousByRunnerID_.contains(runnerID); }

private:
    struct PreviousSample {
        Date timestamp;
        std::unordered_map<std::int32_t, double> cpuTimesByPID;
        std::vector<double> history;
    };

    ResourceSample sampleJob(const std::string& runnerID, const ProcessInfoSnapshot& worker,
                             const ProcessIndex& processes, Date at);
    void appendToHistory(std::vector<double>& history, double value) const;

    std::unordered_map<std::string, PreviousSample> previousByRunnerID_;
    std::size_t maxHistoryCount_;
};

} // namespace corvane
