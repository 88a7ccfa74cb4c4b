/*
 * Turns the launch agents that LaunchAgentReader finds into ServiceDefinition values, one for each
 * and in the reader's order; an unset folder gives an empty list.
 */
#include "discovery/LaunchAgentSource.h"

#include "discovery/LaunchAgentReader.h"

namespace corvane {

std::vector<ServiceDefinition> LaunchAgentSource::installedServices(const FileSystemReader& fileReader) const
{
    std::vector<ServiceDefinition> services;
    if (!launchAgentsDirectory_)
        return services;
    for (const LaunchAgentPlist& agent : LaunchAgentReader::readAll(*launchAgentsDirectory_, fileReader))
        services.push_back(definitionOf(agent));
    return services;
}

ServiceDefinition LaunchAgentSource::definitionOf(const LaunchAgentPlist& agent)
{
    // No user id is given, so RunnerDiscovery counts the current user as the owner.
    return ServiceDefinition{agent.label, agent.plistURL, agent.workingDirectory, agent.programArguments,
                             ServiceScope::launchAgent, std::nullopt};
}

} // namespace corvane
