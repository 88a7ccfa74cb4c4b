#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Which service manager holds a runner's service, and in which of its domains.
enum class ServiceScope {
    launchAgent, // a launchd agent in the user's GUI domain
    systemUnit,  // a unit of systemd's system manager (where the runner's svc.sh installs it)
    userUnit,    // a unit of the user's own systemd manager
};

// A runner's service as its definition file describes it, whichever manager runs it.
struct ServiceDefinition {
    // The name the manager knows it by: a launch agent's label, or a unit's name with its suffix.
    std::string label;
    std::filesystem::path definitionURL; // the property list or the unit file
    std::optional<std::filesystem::path> workingDirectory;
    std::vector<std::string> programArguments;
    ServiceScope scope = ServiceScope::launchAgent;
    // The user the service runs as when that is not simply the current user (a system unit's
    // User=, root when it names none); none for launch agents and user units.
    std::optional<std::uint32_t> runsAsUserID;

    bool operator==(const ServiceDefinition&) const = default;
};

} // namespace corvane
