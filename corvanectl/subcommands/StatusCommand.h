#pragma once

#include "subcommands/CommandDescriptor.h"

namespace corvane::ctl {

// `status`: one full refresh, then what the popover shows and every runner, as text or as JSON.
struct StatusCommand final : CommandRequest {
    bool json = false;
    bool fresh = false; // measure every folder anew instead of reusing a recent measurement

    QCoro::Task<int> run(Session& session, bool yes) const override;
    bool wantsFreshDiskUsage() const override { return fresh; }
};

extern const CommandDescriptor statusDescriptor;

} // namespace corvane::ctl
