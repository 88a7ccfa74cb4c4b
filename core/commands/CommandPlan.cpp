/*
 * Renders a command plan as text: variable names, program, arguments, working folder and time-out,
 * in that order. The stream operator goes through describe, so both forms hide the environment
 * values alike.
 */
#include "commands/CommandPlan.h"

#include <algorithm>
#include <ostream>
#include <sstream>

namespace corvane {
namespace {

bool needsQuoting(const std::string& text)
{
    constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-/:=,@+%";
    // Characters outside the list force quotes, and so does empty text, which would otherwise
    // vanish from the output.
    return text.empty() || std::any_of(text.begin(), text.end(), [&](char c) { return plain.find(c) == std::string_view::npos; });
}

// Single-quoted like a POSIX shell word, so the boundaries between arguments stay visible.
std::string quoted(const std::string& text)
{
    if (!needsQuoting(text))
        return text;
    std::string out = "'";
    // A quote inside the text closes the word, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text)
        out += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string describe(const CommandPlan& plan)
{
    std::ostringstream out;
    for (const auto& variable : plan.environment)
        out << variable.first << "=<redacted> ";
    out << quoted(plan.executableURL.string());
    for (const auto& argument : plan.arguments)
        out << ' ' << quoted(argument);
    if (plan.workingDirectory)
        out << " (in " << quoted(plan.workingDirectory->string()) << ')';
    out << " (time-out " << plan.timeout << " s)";
    return out.str();
}

std::ostream& operator<<(std::ostream& stream, const CommandPlan& plan)
{
    return stream << describe(plan);
}

} // namespace corvane
