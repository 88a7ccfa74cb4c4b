/*
 * Turns service definitions into systemctl or svc.sh command plans and asks systemd for their
 * status. Whether a service belongs to the system's or the user's manager is worked out from its
 * scope on each call, and that choice decides both the command and the need for an administrator.
 * The plans are only built here, while statuses runs its queries itself through the runner it is
 * given. After construction the object's own methods change none of its fields.
 */
#include "services/SystemdServiceManager.h"

#include "commands/SystemdControl.h"
#include "commands/SystemdUnitStatus.h"
#include "services/CommandRunning.h"
#include "services/ServiceOutput.h"

namespace corvane {
namespace {

using SystemdControl::Manager;

// Any scope other than userUnit falls to the system manager.
Manager managerOf(const ServiceDefinition& service)
{
    return service.scope == ServiceScope::userUnit ? Manager::user : Manager::system;
}

// One `systemctl show` for every unit of one manager; none of them when it fails.
QCoro::Task<ServiceManager::Statuses> showStatuses(CommandRunning& runner, std::filesystem::path systemctl,
                                                   Manager manager, std::vector<std::string> units)
{
    // Without unit names, systemctl show would describe the manager itself instead of a unit.
    if (units.empty())
        co_return ServiceManager::Statuses{};
    try {
        const CommandResult result
            = co_await runner.run(CommandSpec::fromPlan(SystemdControl::showCommand(systemctl, manager, units)));
        if (result.exitCode != 0 || result.timedOut)
            co_return ServiceManager::Statuses{};
        // Text that cannot be decoded falls through to the empty map at the end, as a caught
        // CommandRunnerError does.
        if (const std::optional<std::string> text = decodedUTF8(result.stdout))
            co_return SystemdUnitStatus::parse(*text, units);
    } catch (const CommandRunnerError&) {
    }
    co_return ServiceManager::Statuses{};
}

} // namespace

// source_ reads the folders from places_, not from the moved-from parameter, so places_ must stay
// declared before source_ in the class.
SystemdServiceManager::SystemdServiceManager(SystemdPlaces places, std::uint32_t currentUserID,
                                             SystemdUnitSource::UserIDLookup userIDNamed)
    : places_(std::move(places)), currentUserID_(currentUserID),
      source_(places_.systemUnitFolder, places_.userUnitFolder, std::move(userIDNamed))
{
}

// Nothing is looked up on disk: the label is used unchanged as the file name in the system unit
// folder, and the scope is always the system's.
ServiceDefinition SystemdServiceManager::definitionNamed(const std::string& label) const
{
    ServiceDefinition service;
    service.label = label;
    service.definitionURL = places_.systemUnitFolder / label;
    service.scope = ServiceScope::systemUnit;
    return service;
}

QCoro::Task<ServiceManager::Statuses> SystemdServiceManager::statuses(std::vector<ServiceDefinition> services,
                                                                      CommandRunning& runner) const
{
    std::vector<std::string> systemUnits, userUnits;
    for (const ServiceDefinition& service : services)
        (managerOf(service) == Manager::user ? userUnits : systemUnits).push_back(service.label);
    const std::filesystem::path systemctl = places_.systemctlURL;
    // The user query starts only once the system query has ended. A failed query yields an empty
    // map, so the other manager's answers still count.
    Statuses statuses = co_await showStatuses(runner, systemctl, Manager::system, systemUnits);
    Statuses ofUser = co_await showStatuses(runner, systemctl, Manager::user, userUnits);
    // merge keeps entries already present, so a label known to both managers keeps the system
    // manager's status.
    statuses.merge(ofUser);
    co_return statuses;
}

CommandPlan SystemdServiceManager::startPlan(const ServiceDefinition& service) const
{
    return SystemdControl::startCommand(places_.systemctlURL, managerOf(service), service.label);
}

CommandPlan SystemdServiceManager::stopPlan(const ServiceDefinition& service) const
{
    return SystemdControl::stopCommand(places_.systemctlURL, managerOf(service), service.label);
}

// pkexec is used only when the service needs an administrator and a pkexec path is set; in all
// other cases the plain uninstall command is returned.
CommandPlan SystemdServiceManager::uninstallPlan(const ServiceDefinition& service, const std::filesystem::path& rootURL) const
{
    // svc.sh refuses to run without root ("Must run as sudo"); it is the one runner script that may run as root.
    if (needsAdministrator(service) && places_.pkexecURL)
        return SystemdControl::uninstallAsAdministratorCommand(*places_.pkexecURL, rootURL);
    return SystemdControl::uninstallCommand(rootURL);
}

bool SystemdServiceManager::stopped(const CommandResult& result) const
{
    // systemctl's status for a unit it has not loaded ("Unit … not loaded.").
    constexpr std::int32_t notInstalled = 5;
    // Exit codes 0 and 5 count as stopped and 1 does not; with timedOut set, even 0 gives false.
    return !result.timedOut && (result.exitCode == 0 || result.exitCode == notInstalled);
}

std::optional<std::string> SystemdServiceManager::byHandCommand(Step step, const ServiceDefinition& service,
                                                                const std::filesystem::path& rootURL) const
{
    if (!needsAdministrator(service))
        return std::nullopt;
    switch (step) {
    case Step::start:
        return SystemdControl::byHandCommand("start", service.label);
    case Step::stop:
        return SystemdControl::byHandCommand("stop", service.label);
    case Step::restart:
        return SystemdControl::byHandCommand("restart", service.label);
    case Step::uninstall:
        return SystemdControl::byHandUninstallCommand(rootURL);
    }
    return std::nullopt;
}

// For a system unit, user 1000 gets true and user 0 false; for a user unit the answer is false
// whoever asks.
bool SystemdServiceManager::needsAdministrator(const ServiceDefinition& service) const
{
    return managerOf(service) == Manager::system && currentUserID_ != 0;
}

} // namespace corvane
