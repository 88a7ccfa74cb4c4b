#pragma once

#include "subcommands/CommandDescriptor.h"

#include <string>

namespace corvane::ctl {

// `remove RUNNER`: remove a runner GitHub dropped, as the popover's remove screen does.
struct RemoveCommand final : CommandRequest {
    std::string runner;

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

extern const CommandDescriptor removeDescriptor;

} // namespace corvane::ctl
