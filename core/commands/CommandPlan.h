#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A command line the core builds for a runner's tools or gh; run by the application's command runner.
// The only secret a plan may carry is a token, and only in `environment`.
struct CommandPlan {
    std::filesystem::path executableURL;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::optional<std::filesystem::path> workingDirectory;
    double timeout = 0;

    bool operator==(const CommandPlan&) const = default;
};

} // namespace corvane
