/*
 * Drives runner services through launchctl, with one exception: the uninstall runs from the
 * runner's own folder. The plan methods only build commands for others to run, and stopped()
 * judges the result of such a run; statuses() alone runs its commands itself, through the runner
 * it is given. The label identifies a service throughout, and its plist path is derived from it.
 */
#include "services/LaunchdServiceManager.h"

#include "commands/RunnerControl.h"
#include "services/CommandRunning.h"
#include "services/ServiceOutput.h"

namespace corvane {

// source_ is declared before plistFolder_, so it copies the directory before the move empties the
// parameter; swapping the two members would break that.
LaunchdServiceManager::LaunchdServiceManager(std::filesystem::path launchAgentsDirectory, bool discoversLaunchAgents,
                                             std::filesystem::path launchctlURL,
                                             std::function<std::uint32_t()> currentUserID)
    : source_(discoversLaunchAgents ? std::optional(launchAgentsDirectory) : std::nullopt),
      plistFolder_(std::move(launchAgentsDirectory)),
      launchctlURL_(std::move(launchctlURL)), currentUserID_(std::move(currentUserID))
{
}

// The suffix is appended rather than set as an extension, because labels may contain dots: "a.b"
// gives "a.b.plist", not "a.plist".
ServiceDefinition LaunchdServiceManager::definitionNamed(const std::string& label) const
{
    ServiceDefinition service;
    service.label = label;
    service.definitionURL = plistFolder_ / (label + ".plist");
    return service;
}

QCoro::Task<ServiceManager::Statuses> LaunchdServiceManager::statuses(std::vector<ServiceDefinition> services,
                                                                      CommandRunning& runner) const
{
    Statuses statuses;
    const std::uint32_t uid = currentUserID_();
    const std::filesystem::path launchctl = launchctlURL_;
    // One query after another, never in parallel.
    for (const ServiceDefinition& service : services) {
        const CommandSpec spec = CommandSpec::fromPlan(RunnerControl::printServiceCommand(uid, service.label, launchctl));
        try {
            const CommandResult result = co_await runner.run(spec);
            // A service whose query fails, cannot be run or prints invalid UTF-8 gets no entry,
            // and the loop goes on; callers must expect missing labels.
            if (result.exitCode != 0)
                continue;
            if (const std::optional<std::string> text = decodedUTF8(result.stdout))
                statuses[service.label] = LaunchdStatus::parse(*text);
        } catch (const CommandRunnerError&) {
        }
    }
    co_return statuses;
}

CommandPlan LaunchdServiceManager::startPlan(const ServiceDefinition& service) const
{
    // Loaded from where the label says it lives, as the spec'd plist place, not where it was read.
    return RunnerControl::startServiceCommand(currentUserID_(), service.label, definitionNamed(service.label).definitionURL,
                                              launchctlURL_);
}

CommandPlan LaunchdServiceManager::stopPlan(const ServiceDefinition& service) const
{
    return RunnerControl::stopServiceCommand(currentUserID_(), service.label, launchctlURL_);
}

CommandPlan LaunchdServiceManager::uninstallPlan(const ServiceDefinition&, const std::filesystem::path& rootURL) const
{
    return RunnerControl::svcUninstallCommand(rootURL);
}

// A service that was already gone counts as stopped, so stopping twice succeeds. A timed-out run
// does not count, even if the child then exited with 0.
bool LaunchdServiceManager::stopped(const CommandResult& result) const
{
    constexpr std::int32_t noSuchProcess = 3;
    constexpr std::int32_t couldNotFindService = 113;
    return !result.timedOut
        && (result.exitCode == 0 || result.exitCode == noSuchProcess || result.exitCode == couldNotFindService);
}

} // namespace corvane
