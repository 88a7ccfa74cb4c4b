#pragma once

#include "CoordinatorHarness.h"
#include "FakeConsole.h"
#include "Session.h"

#include <QStringList>

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::ctl::test {

// corvanectl's session over the coordinator's in-memory machine, with four runners of octo/app:
// idle-1 (150 MB of checkouts), busy-1 (a job for 5 minutes), off-1 (stopped) and dropped-1
// (stopped, no longer listed by GitHub). Commands are given as on the command line.
class SessionHarness {
public:
    static inline const corvane::testing::RunnerSpec idle{"idle-1", 11};
    static inline const corvane::testing::RunnerSpec busy{"busy-1", 12};
    static inline const corvane::testing::RunnerSpec off{"off-1", 13};
    static inline const corvane::testing::RunnerSpec dropped{"dropped-1", 14};

    // The coordinator as corvanectl sets it up; its sleeps pass on the manual clock at once.
    SessionHarness();

    // Parses the arguments as corvanectl does and runs the session to its end; the exit status.
    int run(const QStringList& arguments);

    // The argument lists run since the session started, without the launchd status queries.
    std::vector<std::vector<std::string>> actionCommands() const;
    std::string idOf(const std::string& name) const { return h.snapshot(name).id; }

    corvane::testing::CoordinatorHarness h;
    FakeConsole console;

private:
    std::size_t commandsBefore_ = 0;
};

} // namespace corvane::ctl::test
