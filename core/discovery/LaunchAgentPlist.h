#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One readable launch-agent service definition of a runner.
struct LaunchAgentPlist {
    std::string label;
    std::filesystem::path plistURL;
    std::optional<std::filesystem::path> workingDirectory;
    std::vector<std::string> programArguments;

    bool operator==(const LaunchAgentPlist&) const = default;
};

} // namespace corvane
