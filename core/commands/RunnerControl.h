#pragma once

#include "commands/CommandPlan.h"
#include "commands/ReinstateConfig.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvane::RunnerControl {

// The command lines that control a runner's launch-agent service and its registration. Pure:
// nothing here checks that the programs or files named exist.

// launchd: "gui/<uid>" is the user's GUI domain, "gui/<uid>/<label>" a service in it. `launchctlURL`
// is where the platform keeps launchctl.
CommandPlan startServiceCommand(std::uint32_t uid, const std::string& label, const std::filesystem::path& plistURL,
                                const std::filesystem::path& launchctlURL);
CommandPlan stopServiceCommand(std::uint32_t uid, const std::string& label, const std::filesystem::path& launchctlURL);
CommandPlan printServiceCommand(std::uint32_t uid, const std::string& label, const std::filesystem::path& launchctlURL);

// The runner's own scripts, run in the runner folder.
CommandPlan svcInstallCommand(const std::filesystem::path& rootURL);
CommandPlan svcUninstallCommand(const std::filesystem::path& rootURL);
// The removal token travels only in ACTIONS_RUNNER_INPUT_TOKEN.
CommandPlan removeLocalConfigCommand(const std::filesystem::path& rootURL, const std::string& token);
// Registers the runner again, replacing a registration of the same name; the registration token
// travels only in ACTIONS_RUNNER_INPUT_TOKEN. Throws RunnerCoreError::invalidName with the
// runner name, the first bad label or the work folder when one of them fails validation.
CommandPlan reinstateConfigureCommand(const ReinstateConfig& config, const std::string& token);

} // namespace corvane::RunnerControl
