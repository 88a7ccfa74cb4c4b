#pragma once

#include <filesystem>
#include <optional>

namespace corvane::sim {

// The calling process's own cgroup in the cgroup2 hierarchy, as a folder of the host's cgroup2
// mount; none where no cgroup2 hierarchy is mounted.
std::optional<std::filesystem::path> ownCgroup2Folder();

// Moves process `pid` (0: the caller) into the cgroup `folder`; false when the kernel refuses.
bool moveIntoCgroup(const std::filesystem::path& folder, long pid = 0);

// Removes `folder` and the cgroups below it, deepest first, once the processes in them are gone
// (the kernel refuses a cgroup that still holds one); false when some remain after `attempts` tries.
bool removeCgroupTree(const std::filesystem::path& folder, int attempts = 250);

} // namespace corvane::sim
