/*
 * Decides which sandbox a path belongs to and whether it lies inside. The root and every path
 * compared with it pass through the same normalisation, so links and ".." do not upset the
 * comparison.
 */
#include "SandboxPaths.h"

#include "SimError.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

void throwErrno(const std::string& what)
{
    // Reads errno, so it has to be called before another call can change it.
    throw SimError(what + ": " + std::strerror(errno));
}

namespace {

fs::path normalised(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error)
        return path.lexically_normal();
    // Resolves links in the part that exists and keeps the rest, so a file still to be created can
    // be checked too.
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return (error ? absolute : resolved).lexically_normal();
}

} // namespace

SandboxPaths::SandboxPaths(fs::path root) : root_(normalised(root)) {}

std::optional<SandboxPaths> SandboxPaths::locateFrom(const fs::path& start)
{
    std::error_code error;
    for (fs::path folder = normalised(start); !folder.empty(); folder = folder.parent_path()) {
        if (fs::is_regular_file(folder / markerName, error))
            return SandboxPaths(folder);
        // The parent of "/" is "/" itself, so without this stop the climb would never end.
        if (folder == folder.root_path())
            break;
    }
    return std::nullopt;
}

SandboxPaths SandboxPaths::ofCurrentProgram()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw SimError("cannot read /proc/self/exe: " + error.message());
    if (auto found = locateFrom(exe.parent_path()))
        return *found;
    throw SimError("not inside a simulated machine: no " + std::string(markerName) + " above " + exe.string());
}

fs::path SandboxPaths::launchdServices(uid_t uid) const
{
    return home() / ".launchd-sim" / ("gui-" + std::to_string(uid));
}

bool SandboxPaths::contains(const fs::path& path) const
{
    fs::path candidate = normalised(path);
    // Compares whole components: with root /tmp/sim, /tmp/sim2/x is outside although the text
    // begins alike. The root itself counts as inside.
    return std::mismatch(root_.begin(), root_.end(), candidate.begin(), candidate.end()).first == root_.end();
}

void SandboxPaths::requireInside(const fs::path& path, const std::string& what) const
{
    if (!contains(path))
        throw SimError(what + " lies outside the simulated machine: " + path.string());
}

} // namespace corvane::sim
