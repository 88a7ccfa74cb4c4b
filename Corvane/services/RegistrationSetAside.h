#pragma once

#include <filesystem>

namespace corvane::RegistrationSetAside {

// Keeps a runner's registration files while it registers again, so a failed registration can be
// undone. Every step only renames or deletes names inside the runner folder: the files, secrets
// among them, are never opened or copied.

// Renames each registration file that exists to its set-aside name. False, with every file back
// under its own name, when one could not be set aside (a set-aside name already taken, say).
bool setAside(const std::filesystem::path& runnerRoot);
// Renames the set-aside files back, over whatever a failed registration left under their names.
bool putBack(const std::filesystem::path& runnerRoot);
// Deletes the set-aside files once the runner registered again.
void discard(const std::filesystem::path& runnerRoot);

} // namespace corvane::RegistrationSetAside
