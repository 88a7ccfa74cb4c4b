#pragma once

#include "model/CoordinatorTypes.h"
#include "subcommands/CommandDescriptor.h"

#include <string>

namespace corvane::ctl {

// `service start|stop|restart RUNNER`: the runner's service action, as the popover offers it.
struct ServiceCommand final : CommandRequest {
    coordinator::ServiceAction action = coordinator::ServiceAction::start;
    std::string runner;
    bool force = false; // stop or restart a busy runner: the popover's "I understand" checkbox

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

extern const CommandDescriptor serviceDescriptor;

} // namespace corvane::ctl
