#pragma once

#include <string_view>

namespace corvane::StrictPatterns {

// The strict component rule: not empty, not "." or "..", only ASCII letters, digits, ".", "_", "-".
// Every owner, repository, runner name and label passes it before it reaches a command line.
bool isValidRunnerName(std::string_view name);
bool isValidOwnerOrRepoComponent(std::string_view component);

} // namespace corvane::StrictPatterns
