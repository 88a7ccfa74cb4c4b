#pragma once

#include "commands/CommandPlan.h"

#include <filesystem>
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One command for the command runner: a program and its separate arguments, never a shell line.
struct CommandSpec {
    std::filesystem::path executableURL; // must be absolute
    std::vector<std::string> arguments;
    // Set on top of the application's environment; empty: the child inherits it unchanged.
    std::map<std::string, std::string> environment;
    std::optional<std::filesystem::path> workingDirectory; // absent: the application's own
    double timeout = 0; // seconds until the child is asked to terminate
    // On a terminal, the child reads the terminal instead of nothing, so an authorization agent
    // it starts can ask there.
    bool mayAskForAuthorization = false;

    bool operator==(const CommandSpec&) const = default;

    // The plan the core built, field by field.
    static CommandSpec fromPlan(const CommandPlan& plan)
    {
        return CommandSpec{plan.executableURL, plan.arguments,  plan.environment,
                           plan.workingDirectory, plan.timeout, plan.mayAskForAuthorization};
    }
};

// The plan's printable form: environment values (a token) are never printed, in tests' failure
// messages either.
inline std::ostream& operator<<(std::ostream& stream, const CommandSpec& spec)
{
    return stream << CommandPlan{spec.executableURL, spec.arguments, spec.environment, spec.workingDirectory, spec.timeout};
}

} // namespace corvane
