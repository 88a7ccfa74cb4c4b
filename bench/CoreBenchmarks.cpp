// The core's speed goals, each measured against the system tool it competes with in the same run.
// Usage: corvane-core-bench [disk] [processes] [--tree DIR] [--repetitions N]
#include "Benchmarks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    corvane::bench::BenchOptions options;
    bool disk = false, processes = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "disk")
            disk = true;
        else if (arg == "processes")
            processes = true;
        else if (arg == "--tree" && i + 1 < argc)
            options.tree = argv[++i];
        else if (arg == "--repetitions" && i + 1 < argc)
            options.repetitions = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [disk] [processes] [--tree DIR] [--repetitions N]\n", argv[0]);
            return 2;
        }
    }
    if (!disk && !processes)
        disk = processes = true;
    bool met = true;
    if (disk)
        met &= corvane::bench::runDiskUsageBenchmark(options);
    if (processes)
        met &= corvane::bench::runProcessTableBenchmark(options);
    std::printf("\n%s\n", met ? "all targets met" : "some targets MISSED");
    return met ? 0 : 1;
}
