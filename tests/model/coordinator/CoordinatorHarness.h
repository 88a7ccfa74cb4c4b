#pragma once

#include "AsyncTest.h"
#include "FlowCollaborators.h"
#include "TableCases.h"
#include "model/PopoverViewModel.h"
#include "services/GitHubClientProtocol.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::testing {

// A coordinator over the flows' in-memory machine: files, processes, a scripted launchctl and gh,
// the real guards, and a manual clock.
class CoordinatorHarness : public FlowCollaborators {
public:
    // Without a launch-agents folder, discovery finds no agents and plists are looked up under
    // the home folder.
    explicit CoordinatorHarness(bool withLaunchAgentsDirectory = true);
    ~CoordinatorHarness();

    PopoverViewModel& viewModel() { return *viewModel_; }
    // Destroys the coordinator, as the application does when it quits mid-operation.
    void destroyViewModel() { viewModel_.reset(); }
    // A new coordinator over the same machine, as the next run of the application or of
    // corvanectl is; `adjust` changes its collaborators first.
    void restart(const std::function<void(CoordinatorCollaborators&)>& adjust = {});

    // The published snapshot of the runner with this name; fails the test when there is none.
    const RunnerSnapshot& snapshot(const std::string& name) const;

    // A full refresh after the throttle has passed.
    void fullRefresh();
    // Runs the event loop until the operation has finished (bounded by the test's limit).
    void run(QCoro::Task<> task);

private:
    CoordinatorCollaborators collaborators_;
    std::unique_ptr<PopoverViewModel> viewModel_;
};

// A table case of GitHub's answer for a runner's own id, asked after the list no longer showed it.
struct SingleRunnerAnswerRow {
    const char* name;
    GitHubResult<std::optional<GitHubRunner>> answer;
};
CORVANE_TABLE_CASE_PRINTS(SingleRunnerAnswerRow, row.name)

} // namespace corvane::testing
