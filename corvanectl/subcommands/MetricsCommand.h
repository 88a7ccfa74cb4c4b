#pragma once

#include "subcommands/CommandDescriptor.h"

#include <optional>
#include <string>

namespace corvane::ctl {

// `metrics`: one full refresh, then the status in Prometheus's text format, printed or written to a file.
struct MetricsCommand final : CommandRequest {
    std::optional<std::string> outputFile;
    bool fresh = false;

    QCoro::Task<int> run(Session& session, bool yes) const override;
    bool wantsFreshDiskUsage() const override { return fresh; }
};

extern const CommandDescriptor metricsDescriptor;

} // namespace corvane::ctl
