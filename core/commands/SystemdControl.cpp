/*
 * Builds, as plain values, the command lines that start, stop, query and uninstall a runner's
 * systemd unit, and the sudo lines a user can type instead. The plans hold the program and its
 * arguments as separate, unquoted words; the by-hand texts are single strings meant for a shell,
 * so the unit or folder in them goes through shellWord. Nothing is run here and no state is kept.
 */
#include "commands/SystemdControl.h"

#include "commands/SystemdUnitStatus.h"

#include <algorithm>
#include <cctype>

namespace corvane::SystemdControl {
namespace {

// A stop waits for the runner to end its job's processes; an unprivileged caller may wait for an
// authorization dialog first.
constexpr double actionTimeout = 120;
constexpr double showTimeout = 15;
constexpr double uninstallTimeout = 120;

std::vector<std::string> managerArguments(Manager manager, std::vector<std::string> arguments)
{
    // Goes in front because showCommand's list already ends in "--" and the units: appended there,
    // --user would be read as a unit name.
    if (manager == Manager::user)
        arguments.insert(arguments.begin(), "--user");
    return arguments;
}

std::string joined(const std::vector<std::string>& words, const char* separator)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : separator) + word;
    return text;
}

} // namespace

CommandPlan startCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::string& unit)
{
    return CommandPlan{systemctlURL, managerArguments(manager, {"start", unit}), {}, std::nullopt, actionTimeout, true};
}

CommandPlan stopCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::string& unit)
{
    return CommandPlan{systemctlURL, managerArguments(manager, {"stop", unit}), {}, std::nullopt, actionTimeout, true};
}

CommandPlan showCommand(const std::filesystem::path& systemctlURL, Manager manager, const std::vector<std::string>& units)
{
    // The "--" ends the options, so a unit name that begins with a hyphen is still read as a unit.
    std::vector<std::string> arguments{"show", "-p", joined(SystemdUnitStatus::queriedProperties(), ","), "--"};
    arguments.insert(arguments.end(), units.begin(), units.end());
    return CommandPlan{systemctlURL, managerArguments(manager, std::move(arguments)), {}, std::nullopt, showTimeout};
}

CommandPlan uninstallCommand(const std::filesystem::path& rootURL)
{
    return CommandPlan{rootURL / "svc.sh", {"uninstall"}, {}, rootURL, uninstallTimeout};
}

CommandPlan uninstallAsAdministratorCommand(const std::filesystem::path& pkexecURL, const std::filesystem::path& rootURL)
{
    // env --chdir, not pkexec's --keep-cwd: a pkexec older than polkit 121 takes that option for
    // the program's name and runs whatever "--keep-cwd" the search path finds, as root.
    return CommandPlan{pkexecURL,
                       {"/usr/bin/env", "--chdir=" + rootURL.string(), (rootURL / "svc.sh").string(), "uninstall"},
                       {},
                       rootURL,
                       uninstallTimeout,
                       true};
}

std::string byHandCommand(const std::string& verb, const std::string& unit)
{
    // The verb goes in unquoted, so it has to be one plain word such as "stop".
    return "sudo systemctl " + verb + " " + shellWord(unit);
}

std::string byHandUninstallCommand(const std::filesystem::path& rootURL)
{
    // With &&, a failed cd keeps the script from being run in whatever folder the terminal was in.
    return "cd " + shellWord(rootURL.string()) + " && sudo ./svc.sh uninstall";
}

std::string shellWord(const std::string& text)
{
    // The parameter is unsigned because isalnum is undefined for the negative values a plain char
    // can hold. Empty text must be quoted too, as '', or the shell would see no word at all.
    const bool safe = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == ':' || c == '@' || c == '+';
    });
    if (safe)
        return text;
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes, so it closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace corvane::SystemdControl
