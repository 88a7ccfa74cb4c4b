#pragma once

#include "services/CommandRunning.h"

#include <chrono>

namespace corvane {

// Runs programs as child processes with QProcess, event-driven on the calling thread (which must
// run a Qt event loop): the caller suspends, its thread never blocks. Both output streams are read
// as they arrive, so a child writing any amount never stalls on a full pipe.
//
// At the time-out the child is asked to terminate once (SIGTERM) and the result says timedOut; a
// child still running a grace period later is killed, so no run can hang the application. Output
// is read until the child itself has ended: what a descendant writes later is not waited for.
class LiveCommandRunner : public CommandRunning {
public:
    static constexpr std::chrono::milliseconds defaultTerminationGracePeriod{5000};

    explicit LiveCommandRunner(std::chrono::milliseconds terminationGracePeriod = defaultTerminationGracePeriod)
        : terminationGracePeriod_(terminationGracePeriod) {}

    QCoro::Task<CommandResult> run(CommandSpec spec) override;

private:
    std::chrono::milliseconds terminationGracePeriod_;
};

} // namespace corvane
