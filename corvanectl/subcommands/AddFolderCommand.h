#pragma once

#include "subcommands/CommandDescriptor.h"

#include <string>

namespace corvane::ctl {

// `add-folder PATH`: add a runner folder to those Corvane watches, as "Add a runner folder" does.
struct AddFolderCommand final : CommandRequest {
    std::string path;

    QCoro::Task<int> run(Session& session, bool yes) const override;
};

extern const CommandDescriptor addFolderDescriptor;

} // namespace corvane::ctl
