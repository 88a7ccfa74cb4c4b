/*
 * Compares the CPU time of LiveProcessTable::listProcesses with that of a ps run over the same
 * process table, padded to about a thousand processes. compareWithPs runs the two in turn, takes
 * the median cost of each and judges their ratio; runProcessTableBenchmark calls it with the
 * user's own processes and then, as root, with another user's. The crowds are local variables, so
 * their scope decides which extra processes a reading sees.
 */
#include "Benchmarks.h"
#include "BenchSupport.h"
#include "ProcessCrowd.h"

#include "services/LiveProcessTable.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace corvane::bench {

namespace {

struct Reading {
    Cost cost;
    std::size_t listed = 0;
};

Reading listOnce(const LiveProcessTable& table)
{
    double wall = wallSeconds(), cpu = processCPUSeconds();
    auto processes = table.listProcesses();
    return {{wallSeconds() - wall, processCPUSeconds() - cpu}, processes.size()};
}

bool compareWithPs(const char* title, int repetitions, double target)
{
    const std::vector<std::string> ps = {"ps", "-e", "-o", "pid,ppid,uid,lstart,time,rss,comm"};
    LiveProcessTable table;
    // One unrecorded run of each, so that first-use costs stay out of the medians.
    runCommand(ps);
    listOnce(table);
    std::vector<Cost> psCosts, ourCosts;
    std::size_t listed = 0;
    for (int i = 0; i < repetitions; ++i) {
        psCosts.push_back(runCommand(ps).cost);
        Reading reading = listOnce(table);
        ourCosts.push_back(reading.cost);
        listed = reading.listed;
    }
    Cost psCost = medianCost(psCosts), ours = medianCost(ourCosts);
    // Both rows divide by this full count, not by `listed`, so their per-process figures compare
    // directly.
    int total = processCount();
    std::printf("\n%s: %d processes, %zu listed (median of %d)\n", title, total, listed, repetitions);
    std::printf("  %-34s %8.2f ms CPU %6.1f us/process\n", "ps -e -o pid,ppid,uid,lstart,...", psCost.cpuSeconds * 1e3, psCost.cpuSeconds * 1e6 / total);
    std::printf("  %-34s %8.2f ms CPU %6.1f us/process\n", "LiveProcessTable::listProcesses", ours.cpuSeconds * 1e3, ours.cpuSeconds * 1e6 / total);
    char targetText[16];
    std::snprintf(targetText, sizeof targetText, "<= %.2gx", target);
    return reportRatio("CPU time relative to ps", ours.cpuSeconds / psCost.cpuSeconds, targetText, ours.cpuSeconds <= target * psCost.cpuSeconds);
}

} // namespace

bool runProcessTableBenchmark(const BenchOptions& options)
{
    constexpr int wanted = 1000;
    bool met = true;
    {
        // With 300 processes running this asks for 1000 + 10 - 300 = 710 more; with 1010 or more
        // it asks for none.
        ProcessCrowd crowd(std::max(0, wanted + 10 - processCount()), std::nullopt);
        met &= compareWithPs("LiveProcessTable vs ps, every process the user's own", options.repetitions, 0.5);
    }
    if (::geteuid() != 0) {
        std::printf("\n(the run with other users' processes starts them as another user and needs root)\n");
        return met;
    }
    ProcessCrowd strangers(wanted, uid_t{65534});
    // No target of its own beyond "far less": shown against ps for scale.
    met &= compareWithPs("LiveProcessTable vs ps, most processes another user's", options.repetitions, 0.5);
    return met;
}

} // namespace corvane::bench
