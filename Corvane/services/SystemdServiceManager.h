#pragma once

#include "commands/SystemdPlaces.h"
#include "discovery/SystemdUnitSource.h"
#include "services/ServiceManager.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace corvane {

// systemd: runner units of the system manager (as svc.sh installs them) and of the user's own
// manager. A system unit's start, stop and uninstall need an administrator unless Corvane runs as
// root; systemd asks polkit itself for the first two, pkexec for the third, and when that is
// refused or cannot ask, the user is given the command to run by hand.
class SystemdServiceManager : public ServiceManager {
public:
    SystemdServiceManager(SystemdPlaces places, std::uint32_t currentUserID, SystemdUnitSource::UserIDLookup userIDNamed);

    const ServiceDefinitionSource& definitions() const override { return source_; }
    ServiceDefinition definitionNamed(const std::string& label) const override;
    QCoro::Task<Statuses> statuses(std::vector<ServiceDefinition> services, CommandRunning& runner) const override;
    CommandPlan startPlan(const ServiceDefinition& service) const override;
    CommandPlan stopPlan(const ServiceDefinition& service) const override;
    CommandPlan uninstallPlan(const ServiceDefinition& service, const std::filesystem::path& rootURL) const override;
    bool stopped(const CommandResult& result) const override;
    std::optional<std::string> byHandCommand(Step step, const ServiceDefinition& service,
                                             const std::filesystem::path& rootURL) const override;

private:
    bool needsAdministrator(const ServiceDefinition& service) const;

    SystemdPlaces places_;
    std::uint32_t currentUserID_;
    SystemdUnitSource source_;
};

} // namespace corvane
