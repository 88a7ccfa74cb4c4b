#pragma once

#include "commands/CommandPlan.h"
#include "commands/LaunchdStatus.h"
#include "discovery/ServiceDefinition.h"
#include "discovery/ServiceDefinitionSource.h"
#include "services/CommandResult.h"

#include <QCoro/QCoroTask>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

class CommandRunning;

// The machine's service manager as the coordinator uses it: where discovery finds the runner
// services, how their status is asked, the command lines that start, stop and uninstall them, and
// what a user must run by hand when Corvane's rights do not serve. launchd and systemd implement
// it, so the coordinator, the views and the command line never ask which one they have.
class ServiceManager {
public:
    // By service label.
    using Statuses = std::unordered_map<std::string, LaunchdStatus>;
    enum class Step { start, stop, restart, uninstall };

    virtual ~ServiceManager() = default;

    virtual const ServiceDefinitionSource& definitions() const = 0;
    // The service behind a label alone, where it would be installed.
    virtual ServiceDefinition definitionNamed(const std::string& label) const = 0;

    // The status of each service, asked as the manager allows (launchd: one query per service,
    // one after another; systemd: one per manager). A service whose answer failed or could not
    // be read is left out, so its previous status stays. Never throws. The caller keeps the
    // manager and the runner alive until the task has finished.
    virtual QCoro::Task<Statuses> statuses(std::vector<ServiceDefinition> services, CommandRunning& runner) const = 0;

    virtual CommandPlan startPlan(const ServiceDefinition& service) const = 0;
    virtual CommandPlan stopPlan(const ServiceDefinition& service) const = 0;
    // The runner's own svc.sh uninstall, run as the service requires.
    virtual CommandPlan uninstallPlan(const ServiceDefinition& service, const std::filesystem::path& rootURL) const = 0;

    // Whether a stop's run left the service stopped: it exited 0, or the manager said the service
    // was not loaded. A time-out never counts.
    virtual bool stopped(const CommandResult& result) const = 0;

    // The command for a terminal when the step failed and needs an administrator; none when the
    // current user's rights are the ones the step needs.
    virtual std::optional<std::string> byHandCommand(Step step, const ServiceDefinition& service,
                                                     const std::filesystem::path& rootURL) const = 0;
};

} // namespace corvane
