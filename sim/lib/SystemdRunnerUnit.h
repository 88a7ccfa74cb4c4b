#pragma once

#include "SandboxPaths.h"

#include <filesystem>
#include <string>

namespace corvane::sim {

// A Linux runner's systemd unit as GitHub's runner names it when it is configured: the unit is
// "actions.runner.REPO_OR_ORG.NAME.service" (REPO_OR_ORG the URL's path with every character
// outside [0-9A-Za-z._-] turned into "-", spaces of the whole name into "_"; a name over 80
// characters shortened and given a random four-digit suffix), the description
// "GitHub Actions Runner (REPO_OR_ORG.NAME)". Its svc.sh carries both.
struct SystemdUnitName {
    std::string unit;
    std::string description;
};
SystemdUnitName systemdUnitNameFor(const std::string& repoOrOrg, const std::string& runnerName);

// The folder svc.sh writes units to.
inline constexpr const char* systemUnitFolder = "/etc/systemd/system";

// True when the machine's runners live under systemd.
bool isSystemdMachine(const SandboxPaths& sandbox);

// A Linux runner folder's service files: bin/actions.runner.service.template, bin/runsvc.sh (svc.sh
// install copies it beside config.sh) and a config.sh that refuses root unless
// RUNNER_ALLOW_RUNASROOT is set. The launch agent's runsvc.sh and svc.sh go.
void writeLinuxRunnerScripts(const std::filesystem::path& runnerRoot);
// svc.sh, generated when the runner is configured: it carries the unit's name and description.
void writeSystemdSvcScript(const std::filesystem::path& runnerRoot, const std::filesystem::path& simProgram, const SystemdUnitName& name);

// The unit svc.sh install writes, from the runner folder's template.
std::string systemdUnitText(const std::filesystem::path& runnerRoot, const std::string& user, const std::string& description);


} // namespace corvane::sim
