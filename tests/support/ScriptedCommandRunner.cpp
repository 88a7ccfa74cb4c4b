/*
 * Answers command runs from a script instead of starting processes. Rules and a fallback are set
 * first; run then records the spec, picks an outcome by argument list, and hands it to a coroutine
 * that returns the result or throws the error.
 */
#include "ScriptedCommandRunner.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>

namespace corvane::testing {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Takes the outcome by value, so the coroutine owns it across the suspension.
QCoro::Task<CommandResult> answer(ScriptedCommandRunner::Outcome outcome)
{
    // Even a zero timer goes through the Qt event loop, so the caller resumes only while one is
    // running.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (auto* error = std::get_if<CommandRunnerError>(&outcome))
        throw *error;
    co_return std::get<CommandResult>(std::move(outcome));
}

} // namespace

CommandResult ScriptedCommandRunner::success(std::string_view stdoutText)
{
    return CommandResult{0, bytes(stdoutText), {}, false};
}

CommandResult ScriptedCommandRunner::failure(std::int32_t exitCode, std::string_view stderrText)
{
    return CommandResult{exitCode, {}, bytes(stderrText), false};
}

CommandResult ScriptedCommandRunner::timedOut(std::int32_t exitCode)
{
    return CommandResult{exitCode, {}, {}, true};
}

void ScriptedCommandRunner::respond(std::vector<std::string> arguments, Outcome outcome)
{
    rules_.emplace_back(std::move(arguments), std::move(outcome));
}

void ScriptedCommandRunner::respondToOthers(Outcome outcome)
{
    fallback_ = std::move(outcome);
}

std::vector<std::vector<std::string>> ScriptedCommandRunner::receivedArguments() const
{
    std::vector<std::vector<std::string>> arguments;
    for (const auto& spec : received_)
        arguments.push_back(spec.arguments);
    return arguments;
}

ScriptedCommandRunner::Outcome ScriptedCommandRunner::outcomeFor(const CommandSpec& spec) const
{
    // Searched from the newest rule back, which lets a later rule override an earlier one. The
    // whole list must match in order; the executable is not compared.
    const auto rule = std::find_if(rules_.rbegin(), rules_.rend(),
                                   [&](const auto& candidate) { return candidate.first == spec.arguments; });
    return rule == rules_.rend() ? fallback_ : rule->second;
}

// Not a coroutine itself: the CommandSpec is recorded and the answer chosen before anything suspends.
QCoro::Task<CommandResult> ScriptedCommandRunner::run(CommandSpec spec)
{
    received_.push_back(spec);
    return answer(outcomeFor(spec));
}

} // namespace corvane::testing
