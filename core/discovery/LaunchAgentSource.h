#pragma once

#include "discovery/LaunchAgentPlist.h"
#include "discovery/ServiceDefinitionSource.h"

#include <filesystem>
#include <optional>

namespace corvane {

// The user's runner launch agents, from the launch-agents folder; none without a folder.
class LaunchAgentSource : public ServiceDefinitionSource {
public:
    explicit LaunchAgentSource(std::optional<std::filesystem::path> launchAgentsDirectory)
        : launchAgentsDirectory_(std::move(launchAgentsDirectory)) {}

    std::vector<ServiceDefinition> installedServices(const FileSystemReader& fileReader) const override;

    static ServiceDefinition definitionOf(const LaunchAgentPlist& agent);

private:
    std::optional<std::filesystem::path> launchAgentsDirectory_;
};

} // namespace corvane
