#pragma once

#include "services/CommandRunning.h"

#include <chrono>
#include <cstddef>

namespace corvane {

// Runs programs as child processes with QProcess, event-driven on the calling thread (which must
// run a Qt event loop): the caller suspends, its thread never blocks. Both output streams are read
// as they arrive, so a child writing any amount never stalls on a full pipe.
//
// At the time-out the child is asked to terminate once (SIGTERM) and the result says timedOut; a
// child still running a grace period later is killed, so no run can hang the application. Output
// is read until the child itself has ended: what a descendant writes later is not waited for.
//
// A stream is kept up to `outputLimit` bytes: a child printing more is ended the same way (asked,
// then killed), what it printed is dropped, and the run fails with outputTooLarge, so no caller
// mistakes a cut answer for a whole one and no answer can fill the memory.
class LiveCommandRunner : public CommandRunning {
public:
    static constexpr std::chrono::milliseconds defaultTerminationGracePeriod{5000};
    static constexpr std::size_t defaultOutputLimit = std::size_t(64) << 20;

    explicit LiveCommandRunner(std::chrono::milliseconds terminationGracePeriod = defaultTerminationGracePeriod,
                               std::size_t outputLimit = defaultOutputLimit)
        : terminationGracePeriod_(terminationGracePeriod), outputLimit_(outputLimit) {}

    QCoro::Task<CommandResult> run(CommandSpec spec) override;

private:
    std::chrono::milliseconds terminationGracePeriod_;
    std::size_t outputLimit_;
};

} // namespace corvane
