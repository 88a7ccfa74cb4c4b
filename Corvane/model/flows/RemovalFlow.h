#pragma once

#include "model/CoordinatorTypes.h"
#include "model/flows/DropConfirmation.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {
struct CoordinatorCollaborators;
}

namespace corvane::flows {

// What the removal of a dropped runner needs of the coordinator, copied in as it starts.
struct RemovalInputs {
    DroppedRunner dropped;
    // The service's main process as last read: stopping the service ends it and its children, so
    // they do not hold the removal back.
    std::optional<std::int32_t> servicePID;
};

struct RemovalOutcome {
    coordinator::ResultBanner banner;
    // GitHub still has the runner (the removal was refused): cache and show it as registered.
    std::optional<GitHubRunnerState> stillRegistered;
    // The folder went to the Trash, wholly or in part: rebuild so the list shows it at once.
    bool rebuild = false;
};

// Removes a runner GitHub dropped: its service stopped and uninstalled, its folder moved to the
// Trash. Only GitHub's 404 for the runner lets it change anything, and every check that does not
// need the service gone (the guard's, whether the Trash can take the folder) runs before anything
// is stopped, so a removal that would be refused changes nothing. Once `wanted` (if given) says
// whoever asked has gone away, it changes nothing more. Does not throw.
QCoro::Task<RemovalOutcome> remove(std::shared_ptr<const CoordinatorCollaborators> collaborators, RemovalInputs inputs,
                                   std::function<bool()> wanted = {});

} // namespace corvane::flows
