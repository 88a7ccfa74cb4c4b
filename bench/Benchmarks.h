#pragma once

#include <filesystem>

namespace corvane::bench {

struct BenchOptions {
    std::filesystem::path tree; // a runner folder to reuse (made there when missing); empty: a temporary one
    int repetitions = 7;
};

// Each prints its figures beside their targets and answers whether every target was met.
bool runDiskUsageBenchmark(const BenchOptions& options);
bool runProcessTableBenchmark(const BenchOptions& options);

} // namespace corvane::bench
