#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::GitHubCLI {

// Where gh is looked for; the platform says where (the user's search path is never consulted).
struct GhLocations {
    std::vector<std::filesystem::path> searchPlaces; // in order
    std::optional<std::filesystem::path> overrideProgram; // used instead of searching (tests, the demo)
};

} // namespace corvane::GitHubCLI
