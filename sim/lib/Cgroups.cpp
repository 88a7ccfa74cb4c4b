#include "Cgroups.h"

#include "Processes.h"

#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

// The mount point of the first cgroup2 file system in /proc/self/mountinfo: "ID PARENT MAJ:MIN
// ROOT MOUNTPOINT OPTIONS... - TYPE SOURCE SUPEROPTIONS".
std::optional<fs::path> cgroup2MountPoint()
{
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, word;
        fields >> id >> parent >> device >> root >> mountPoint;
        while (fields >> word && word != "-") {
        }
        std::string type;
        if (fields >> type && type == "cgroup2" && root == "/")
            return fs::path(mountPoint);
    }
    return std::nullopt;
}

// The caller's path in the cgroup2 hierarchy: the "0::PATH" line of /proc/self/cgroup.
std::optional<std::string> ownCgroup2Path()
{
    std::ifstream groups("/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);)
        if (line.rfind("0::", 0) == 0)
            return line.substr(3);
    return std::nullopt;
}

} // namespace

std::optional<fs::path> ownCgroup2Folder()
{
    auto mountPoint = cgroup2MountPoint();
    auto path = ownCgroup2Path();
    if (!mountPoint || !path)
        return std::nullopt;
    fs::path relative = fs::path(*path).relative_path();
    fs::path folder = relative.empty() ? *mountPoint : *mountPoint / relative;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return std::nullopt;
    return folder.lexically_normal();
}

bool moveIntoCgroup(const fs::path& folder, long pid)
{
    std::ofstream procs(folder / "cgroup.procs");
    procs << pid << "\n";
    procs.flush();
    return static_cast<bool>(procs);
}

bool removeCgroupTree(const fs::path& folder, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        std::error_code error;
        if (!fs::exists(folder, error))
            return true;
        // A cgroup's own files cannot be deleted, only the empty folder: collect the folders, deepest last.
        std::vector<fs::path> folders{folder};
        for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
             entry.increment(error))
            if (entry->is_directory(error) && !entry->is_symlink(error))
                folders.push_back(entry->path());
        for (auto each = folders.rbegin(); each != folders.rend(); ++each)
            fs::remove(*each, error);
        if (!fs::exists(folder, error))
            return true;
        sleepFor(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace corvane::sim
