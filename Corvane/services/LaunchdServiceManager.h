#pragma once

#include "discovery/LaunchAgentSource.h"
#include "services/ServiceManager.h"

#include <cstdint>
#include <functional>

namespace corvane {

// launchd: the user's runner launch agents, launchctl print/bootstrap/bootout in the user's GUI
// domain, and svc.sh for the uninstall. Nothing of it needs an administrator.
class LaunchdServiceManager : public ServiceManager {
public:
    // The plists are in `launchAgentsDirectory`; runners are looked for among them only when
    // `discoversLaunchAgents`. `currentUserID` is asked at every use.
    LaunchdServiceManager(std::filesystem::path launchAgentsDirectory, bool discoversLaunchAgents,
                          std::filesystem::path launchctlURL, std::function<std::uint32_t()> currentUserID);

    const ServiceDefinitionSource& definitions() const override { return source_; }
    ServiceDefinition definitionNamed(const std::string& label) const override;
    QCoro::Task<Statuses> statuses(std::vector<ServiceDefinition> services, CommandRunning& runner) const override;
    CommandPlan startPlan(const ServiceDefinition& service) const override;
    CommandPlan stopPlan(const ServiceDefinition& service) const override;
    CommandPlan uninstallPlan(const ServiceDefinition& service, const std::filesystem::path& rootURL) const override;
    bool stopped(const CommandResult& result) const override;
    std::optional<std::string> byHandCommand(Step, const ServiceDefinition&, const std::filesystem::path&) const override
    {
        return std::nullopt;
    }

private:
    LaunchAgentSource source_;
    std::filesystem::path plistFolder_;
    std::filesystem::path launchctlURL_;
    std::function<std::uint32_t()> currentUserID_;
};

} // namespace corvane
