#pragma once

#include "services/CommandResult.h"
#include "services/CommandSpec.h"

#include <QCoro/QCoroTask>

#include <exception>

namespace corvane {

// Why a command gave no result: it could not be run at all, or it printed more than the runner
// keeps of a stream (it was then ended, and nothing of what it printed is handed on).
class CommandRunnerError : public std::exception {
public:
    enum class Kind { relativeExecutablePath, launchFailed, outputTooLarge };

    explicit CommandRunnerError(Kind kind) : kind_(kind) {}
    static CommandRunnerError relativeExecutablePath() { return CommandRunnerError(Kind::relativeExecutablePath); }
    static CommandRunnerError launchFailed() { return CommandRunnerError(Kind::launchFailed); }
    static CommandRunnerError outputTooLarge() { return CommandRunnerError(Kind::outputTooLarge); }

    Kind kind() const noexcept { return kind_; }
    // Names the case only: never the program's arguments or environment.
    const char* what() const noexcept override
    {
        switch (kind_) {
        case Kind::relativeExecutablePath:
            return "relativeExecutablePath";
        case Kind::launchFailed:
            return "launchFailed";
        case Kind::outputTooLarge:
            break;
        }
        return "outputTooLarge";
    }

    bool operator==(const CommandRunnerError& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// Starts external programs, so that everything that runs one can be tested with a recording fake.
class CommandRunning {
public:
    virtual ~CommandRunning() = default;

    // Suspends the caller, without blocking its thread, until the child has ended and both output
    // streams are read. Throws CommandRunnerError when nothing could be started or the output
    // was past what is kept. Taken by value:
    // the coroutine keeps its own copy of the command across suspensions.
    virtual QCoro::Task<CommandResult> run(CommandSpec spec) = 0;
};

} // namespace corvane
