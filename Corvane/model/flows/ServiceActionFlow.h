#pragma once

#include "model/CoordinatorTypes.h"
#include "state/RunnerSnapshot.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {
struct CoordinatorCollaborators;
}

namespace corvane::flows {

// What a start, stop or restart came to.
struct ServiceActionOutcome {
    coordinator::ResultBanner banner;
    // The service did what was asked, so what is shown must change at once.
    bool done = false;
};

// Why the action cannot even begin: the runner has no service to act on.
std::optional<coordinator::ResultBanner> serviceActionRefusal(const RunnerSnapshot& runner);

// Stops and/or starts the runner's service. A run that exits non-zero, times out or cannot be
// launched has not done what was asked; only a stop of a service that is not loaded counts as
// done. A failure for want of an administrator gives the command to run by hand. Once `wanted`
// (if given) says whoever asked has gone away, a restart's start is not run. Never throws.
QCoro::Task<ServiceActionOutcome> performServiceAction(std::shared_ptr<const CoordinatorCollaborators> collaborators,
                                                       RunnerSnapshot runner, coordinator::ServiceAction action,
                                                       std::function<bool()> wanted = {});

} // namespace corvane::flows
