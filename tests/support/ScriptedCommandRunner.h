#pragma once

#include "services/CommandRunning.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace corvane::testing {

// A CommandRunning that answers from a script and records every CommandSpec it is asked to run,
// so tests compare the exact command lines. Each run suspends once through the event loop, as a real one does.
class ScriptedCommandRunner : public CommandRunning {
public:
    using Outcome = std::variant<CommandResult, CommandRunnerError>;

    static CommandResult success(std::string_view stdoutText = {});
    static CommandResult failure(std::int32_t exitCode, std::string_view stderrText = {});
    static CommandResult timedOut(std::int32_t exitCode = 15);

    // Answers every run whose argument list equals `arguments`; a later rule for the same list wins.
    void respond(std::vector<std::string> arguments, Outcome outcome);
    // Answers the runs no rule matches (at first: exit 0 with no output).
    void respondToOthers(Outcome outcome);

    const std::vector<CommandSpec>& received() const { return received_; }
    std::vector<std::vector<std::string>> receivedArguments() const;

    QCoro::Task<CommandResult> run(CommandSpec spec) override;

private:
    Outcome outcomeFor(const CommandSpec& spec) const;

    std::vector<std::pair<std::vector<std::string>, Outcome>> rules_;
    Outcome fallback_ = CommandResult{};
    std::vector<CommandSpec> received_;
};

} // namespace corvane::testing
