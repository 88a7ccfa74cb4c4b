#pragma once

#include <cstdint>
#include <filesystem>

namespace corvane::bench {

struct TreeCounts {
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t links = 0;
};

// Lays out a runner folder as one looks after many jobs: versioned "bin." and "externals."
// folders with links to them, a tool cache, downloaded actions, checkouts with ".git" objects
// and "node_modules", and "_diag" logs. Files get their space with fallocate (no data is
// written), so the tree is quick to make and its sizes vary as real ones do. Deterministic.
TreeCounts generateRunnerTree(const std::filesystem::path& root);

} // namespace corvane::bench
