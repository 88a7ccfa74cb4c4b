#pragma once

#include "model/CoordinatorTypes.h"
#include "model/flows/DropConfirmation.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
struct CoordinatorCollaborators;
}

namespace corvane::flows {

// What reinstating a dropped runner needs of the coordinator, copied in as it starts.
struct ReinstateInputs {
    DroppedRunner dropped;
    // The last GitHub pass succeeded; the cached state counts only then.
    bool gitHubChecked = false;
    // The labels the user confirmed, in order.
    std::vector<std::string> labels;
};

struct ReinstateOutcome {
    coordinator::ResultBanner banner;
    // GitHub still has the runner (the reinstate was refused): cache and show it as registered.
    std::optional<GitHubRunnerState> stillRegistered;
    // Registered again and started: rebuild and ask GitHub anew before the banner shows.
    bool reinstated = false;
};

// Why a reinstate may not begin, asked of nothing but the inputs: the last GitHub pass did not
// confirm the runner unregistered, or its ".runner" names no repository.
std::optional<std::string> reinstateRefusal(const ReinstateInputs& inputs);

// Registers a runner GitHub dropped again under its old name, with the confirmed labels, and
// starts its service. Only GitHub's 404 for the runner lets it change anything; the old
// registration is set aside first and put back when the new one fails. Once `wanted` (if given)
// says whoever asked has gone away, it changes nothing more. Does not throw.
QCoro::Task<ReinstateOutcome> reinstate(std::shared_ptr<const CoordinatorCollaborators> collaborators,
                                        ReinstateInputs inputs, std::function<bool()> wanted = {});

} // namespace corvane::flows
