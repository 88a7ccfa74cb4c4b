#pragma once

#include "config/RepoSlug.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvane {

// The decoded ".runner" file that the runner's configuration script writes.
struct RunnerConfig {
    std::int64_t agentID = 0;
    std::string agentName;
    std::optional<std::int64_t> poolID;
    std::optional<std::string> serverURL;
    std::string gitHubURL;
    std::string workFolder;
    // Written by the runner only when true ("ephemeral": true), so absent means false.
    bool ephemeral = false;

    // The most a ".runner" may hold: a real one holds well under 4 KB, and a larger file (or a link
    // to a device that never ends) is not read beyond this.
    static constexpr std::size_t maxFileBytes = 1024 * 1024;

    // Strict decode (exact keys and JSON types, a leading UTF-8 BOM dropped);
    // throws RunnerCoreError::invalidJSON on any failure.
    static RunnerConfig parse(std::span<const std::uint8_t> data);
    // The same keys back, "poolId" and "serverUrl" omitted when absent, "ephemeral" when false.
    std::string encode() const;

    std::optional<RepoSlug> repoSlug() const { return RepoSlug::fromGitHubURL(gitHubURL); }

    bool operator==(const RunnerConfig&) const = default;
};

} // namespace corvane
