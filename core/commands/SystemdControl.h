#pragma once

#include "commands/CommandPlan.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::SystemdControl {

// The command lines that control a runner's systemd unit, and the commands a user runs by hand
// when Corvane's own rights do not serve. Pure: nothing here checks that the programs exist.

enum class Manager { system, user }; // systemd's system manager, or the user's own (--user)

// systemctl [--user] start|stop UNIT. Long enough for an authorization dialog to be answered.
CommandPlan startCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::string& unit);
CommandPlan stopCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::string& unit);
// One query for all the units of a manager: systemctl [--user] show -p PROPERTIES -- UNIT…
CommandPlan showCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::vector<std::string>& units);
// The runner's svc.sh uninstall in the runner folder, directly or through pkexec, which lets
// polkit ask for an administrator (with the runner folder as the working directory, which the
// script works from).
CommandPlan uninstallCommand(const std::filesystem::path& rootURL);
CommandPlan uninstallAsAdministratorCommand(const std::filesystem::path& pkexecURL, const std::filesystem::path& rootURL);

// What to type in a terminal: "sudo systemctl stop UNIT", "cd ROOT && sudo ./svc.sh uninstall".
std::string byHandCommand(const std::string& verb, const std::string& unit);
std::string byHandUninstallCommand(const std::filesystem::path& rootURL);

// The text as one word of a POSIX shell: unchanged when it holds only safe characters, else in
// single quotes.
std::string shellWord(const std::string& text);

} // namespace corvane::SystemdControl
