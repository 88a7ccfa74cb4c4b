#pragma once

#include <filesystem>
#include <iosfwd>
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
    // The program may ask the system to authorise it (systemctl, pkexec): on a terminal its
    // own agent then asks there, so the user can answer.
    bool mayAskForAuthorization = false;

    bool operator==(const CommandPlan&) const = default;
};

// A one-line printable form for diagnostics and test failures. Environment values are never
// printed (a token lives there): each variable shows as NAME=<redacted>.
std::string describe(const CommandPlan& plan);
std::ostream& operator<<(std::ostream& stream, const CommandPlan& plan);

} // namespace corvane
