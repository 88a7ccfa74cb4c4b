#pragma once

#include "config/RepoSlug.h"

#include <filesystem>
#include <string>
#include <vector>

namespace corvane {

// What it takes to register a dropped runner again under its old name, labels and work folder.
// Not validated when built: RunnerControl::reinstateConfigureCommand checks it.
struct ReinstateConfig {
    std::filesystem::path rootURL;
    RepoSlug repo;
    std::string name;
    std::vector<std::string> labels; // the custom labels, in order
    std::string workFolder; // as in ".runner"

    bool operator==(const ReinstateConfig&) const = default;
};

} // namespace corvane
