/*
 * Compares the disk usage measurer with du on one runner folder, for speed and for the exact byte
 * total. The folder is generated unless it is already there, and untimed runs come first so that
 * the timed ones find warm caches. Each round then times du, the parallel measurer and the
 * single-threaded one, and the medians decide the speed targets. The single-threaded figures are
 * printed for reference and decide nothing.
 */
#include "Benchmarks.h"
#include "BenchSupport.h"
#include "RunnerTreeGenerator.h"

#include "disk/DiskUsageMeasurer.h"
#include "filesystem/SystemFileSystemReader.h"

#include <cstdio>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace corvane::bench {

namespace {

namespace fs = std::filesystem;

std::int64_t ownBlocks(const fs::path& path)
{
    struct stat status {};
    // On Linux st_blocks counts units of 512 bytes whatever the file system's block size, so 8
    // blocks are 4096 bytes. lstat looks at a link itself, and a path it cannot read adds 0.
    return ::lstat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_blocks) * 512 : 0;
}

// du also counts the folders' own blocks, which the measurement leaves out by design.
std::int64_t folderBlocks(const fs::path& root)
{
    // The iterator does not yield the root itself, so its blocks are added first.
    std::int64_t sum = ownBlocks(root);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_directory() && !entry.is_symlink())
            sum += ownBlocks(entry.path());
    return sum;
}

fs::path makeTreeFolder(const BenchOptions& options, bool& temporary)
{
    temporary = options.tree.empty();
    if (!temporary)
        return options.tree;
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").native();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    // The tree goes one level below the temporary folder, which is why the cleanup in
    // runDiskUsageBenchmark removes the root's parent.
    return fs::path(pattern) / "runner";
}

Cost measureOnce(const DiskUsageMeasurer& measurer, const fs::path& root, DiskUsageBreakdown& result)
{
    double wall = wallSeconds(), cpu = processCPUSeconds();
    result = measurer.measure(root, "_work");
    // Braced values are evaluated left to right, so the wall clock is both the first read at the
    // start and the first read at the end.
    return {wallSeconds() - wall, processCPUSeconds() - cpu};
}

void printCost(const char* name, const Cost& cost)
{
    std::printf("  %-34s %8.3f s wall %8.3f s CPU\n", name, cost.wallSeconds, cost.cpuSeconds);
}

} // namespace

bool runDiskUsageBenchmark(const BenchOptions& options)
{
    bool temporary = false;
    fs::path root = makeTreeFolder(options, temporary);
    if (!fs::exists(root / ".runner")) {
        double start = wallSeconds();
        TreeCounts counts = generateRunnerTree(root);
        std::printf("generated %lld files, %lld folders, %lld links in %.1f s at %s\n", static_cast<long long>(counts.files),
                    static_cast<long long>(counts.folders), static_cast<long long>(counts.links), wallSeconds() - start, root.c_str());
    }
    SystemFileSystemReader reader;
    DiskUsageMeasurer parallel(reader), sequential(reader, 1);
    const std::vector<std::string> du = {"du", "-s", "-B1", root.native()};
    DiskUsageBreakdown result;
    runCommand(du); // warm the caches for both
    measureOnce(parallel, root, result);

    std::vector<Cost> duCosts, parallelCosts, sequentialCosts;
    std::string duOutput;
    // Taking turns within each round spreads a change in the machine's load over all three instead
    // of charging it to one.
    for (int i = 0; i < options.repetitions; ++i) {
        auto run = runCommand(du);
        duCosts.push_back(run.cost);
        duOutput = run.output;
        parallelCosts.push_back(measureOnce(parallel, root, result));
        sequentialCosts.push_back(measureOnce(sequential, root, result));
    }
    Cost duCost = medianCost(duCosts), ours = medianCost(parallelCosts);
    // stoll stops at the tab after du's number, so the path that follows is ignored.
    std::int64_t duBytes = std::stoll(duOutput);

    std::printf("\nDiskUsageMeasurer over SystemFileSystemReader vs du -s -B1 (warm cache, median of %d)\n", options.repetitions);
    printCost("du -s -B1", duCost);
    printCost("measurer, 4 threads", ours);
    printCost("measurer, 1 thread (reference)", medianCost(sequentialCosts));
    // The match must be exact to the byte: a single differing block fails the benchmark, however
    // fast the measurer was.
    bool agrees = result.totalBytes() + folderBlocks(root) == duBytes;
    std::printf("  bytes: measured %lld + folders' own %lld %s du's %lld\n", static_cast<long long>(result.totalBytes()),
                static_cast<long long>(folderBlocks(root)), agrees ? "==" : "!=", static_cast<long long>(duBytes));
    bool met = agrees;
    // With du at 1.2 s and the measurer at 0.3 s this prints 4.00x and is met, as 1.2 >= 0.9.
    met &= reportRatio("speed-up over du (wall)", duCost.wallSeconds / ours.wallSeconds, ">= 3x", duCost.wallSeconds >= 3 * ours.wallSeconds);
    met &= reportRatio("CPU time relative to du", ours.cpuSeconds / duCost.cpuSeconds, "<= 1.2x", ours.cpuSeconds <= 1.2 * duCost.cpuSeconds);
    std::printf("  threads used: at most %u\n", DiskUsageMeasurer::defaultMaxThreads);
    // A folder given by the caller stays, ready for reuse by the next run.
    if (temporary)
        fs::remove_all(root.parent_path());
    return met;
}

} // namespace corvane::bench
