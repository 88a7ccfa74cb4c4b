#pragma once

#include "subcommands/CommandDescriptor.h"

#include <optional>
#include <string>

namespace corvane::ctl {

// `reinstate RUNNER`: register a runner GitHub dropped again, as the popover's reinstate screen does.
struct ReinstateCommand final : CommandRequest {
    std::string runner;
    std::optional<std::string> labels; // none: the screen's own default

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

extern const CommandDescriptor reinstateDescriptor;

} // namespace corvane::ctl
