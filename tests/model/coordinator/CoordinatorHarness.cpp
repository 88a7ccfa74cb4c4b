/*
 * Builds a coordinator over the shared in-memory collaborators and lets plain test code run its
 * asynchronous operations to their end.
 */
#include "CoordinatorHarness.h"

#include "SnapshotByName.h"

namespace corvane::testing {
namespace {

// Gives a task without a result a value, so that awaitTask has something to return.
QCoro::Task<bool> completion(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

} // namespace

void CoordinatorHarness::run(QCoro::Task<> task)
{
    awaitTask(completion(std::move(task)));
}

CoordinatorHarness::CoordinatorHarness(bool withLaunchAgentsDirectory)
    : collaborators_(build(withLaunchAgentsDirectory)),
      viewModel_(std::make_unique<PopoverViewModel>(collaborators_))
{
}

void CoordinatorHarness::restart(const std::function<void(CoordinatorCollaborators&)>& adjust)
{
    // `adjust` changes a copy, so a later restart begins from the original collaborators again.
    CoordinatorCollaborators c = collaborators_;
    if (adjust)
        adjust(c);
    // The old coordinator is destroyed first, so two never exist over the same machine.
    viewModel_.reset();
    viewModel_ = std::make_unique<PopoverViewModel>(std::move(c));
}

CoordinatorHarness::~CoordinatorHarness() = default;

const RunnerSnapshot& CoordinatorHarness::snapshot(const std::string& name) const
{
    return testing::snapshotNamed(viewModel_->runners(), name);
}

void CoordinatorHarness::fullRefresh()
{
    advance(15);
    run(viewModel_->fullRefresh());
}

} // namespace corvane::testing
