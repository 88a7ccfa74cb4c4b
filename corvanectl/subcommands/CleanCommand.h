#pragma once

#include "layout/CleanupSection.h"
#include "subcommands/CommandDescriptor.h"

#include <set>
#include <string>
#include <vector>

namespace corvane::ctl {

// `clean RUNNER...`: clean the named runners, as the one-runner clean screen does.
struct CleanCommand final : CommandRequest {
    std::vector<std::string> runners;
    std::set<CleanupSection> sections;

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

// `clean --inactive`: clean every inactive runner but the excepted ones, as the clean-inactive
// screen does.
struct CleanInactiveCommand final : CommandRequest {
    bool oldLogs = false;
    std::vector<std::string> except;

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

extern const CommandDescriptor cleanDescriptor;

} // namespace corvane::ctl
