#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// The keys of a launch agent's property list that the simulated launchd acts on.
struct ServiceDefinition {
    std::string label;
    std::vector<std::string> programArguments;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<std::filesystem::path> standardOutPath;
    std::optional<std::filesystem::path> standardErrorPath;
    std::map<std::string, std::string> environmentVariables;
    bool runAtLoad = true;
    bool keepAlive = true;
    int throttleIntervalSeconds = 1; // launchd's is 10; a short back-off keeps crash loops quick
};

// Reads XML or binary property lists. Throws SimError with the reason launchd would give.
ServiceDefinition readServiceDefinition(const std::filesystem::path& plist);
// Writes an XML property list as the runner's service script does.
void writeServiceDefinition(const std::filesystem::path& plist, const ServiceDefinition& definition);

} // namespace corvane::sim
