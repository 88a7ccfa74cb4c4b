#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The four values the system reads from launchctl's human-readable dump of one service.
struct LaunchdStatus {
    std::string state = "unknown";
    std::optional<std::int32_t> pid;
    std::optional<std::int32_t> lastExitStatus;
    std::optional<std::int64_t> runs;

    // Picks the "state = ", "pid = ", "last exit code = " and "runs = " lines out of the text
    // printed by `launchctl print`; the last usable line of each wins. Never fails.
    static LaunchdStatus parse(std::string_view launchctlOutput);

    // Started at least twice and the last run failed.
    bool isCrashLooping() const { return runs && lastExitStatus && *runs >= 2 && *lastExitStatus != 0; }

    bool operator==(const LaunchdStatus&) const = default;
};

} // namespace corvane
