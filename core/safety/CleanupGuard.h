#pragma once

#include "filesystem/FileSystemReader.h"
#include "safety/CleanupCheckInput.h"
#include "safety/CleanupVerdict.h"

namespace corvane::CleanupGuard {

// The last gate before one item of a clean is deleted: the folder is still the runner folder that
// was found, the item lies in a cleanable section, no link redirects the way there, the service is
// stopped for work-folder items, no job runs and the current logs survive. Never fails and never
// modifies anything; every read that fails gives the refusing answer.
CleanupVerdict validate(const CleanupCheckInput& input, const FileSystemReader& fileReader);

// The runner folder as the guard judges items by: the links on its path resolved, standardised; as
// written, standardised, when it does not resolve. Items meant to pass are planned below it.
std::filesystem::path judgedFolder(const std::filesystem::path& rootURL, const FileSystemReader& fileReader);

} // namespace corvane::CleanupGuard
