// The removal guard over trees of folders, files and links drawn from the input. A folder it lets
// go to the Trash lies strictly inside home, is none of home's well-known folders, and has no link
// on its way.
#include "FuzzSupport.h"
#include "GuardScenario.h"

#include "filesystem/Paths.h"
#include "safety/RemovalGuard.h"

#include <algorithm>
#include <array>

using namespace corvane;
using fuzzing::GuardScenario;
using fuzzing::require;

namespace {

// Written out again rather than taken from the guard, so that a shortened list shows.
constexpr std::array<std::string_view, 5> wellKnownFolders{"Desktop", "Documents", "Downloads", "Library", "Applications"};

std::string standardized(const std::string& path) { return paths::standardized(path).native(); }

GitHubRunnerState gitHubState(const std::string& name)
{
    if (name == "registered")
        return GitHubRunnerState::registered(true, false, {});
    if (name == "unknown")
        return GitHubRunnerState::unknown(GitHubError::networkError());
    return GitHubRunnerState::unregistered();
}

void requireNoLinkOnTheWay(const GuardScenario& scenario, const std::string& home, const std::vector<std::string>& components)
{
    std::string path = home;
    for (const auto& component : components) {
        path = (path == "/" ? path : path + "/") + component;
        require(scenario.kindAt(path) != GuardScenario::Kind::link, "no link on the way to a removed folder");
    }
}

void requireUnused(const GuardScenario& scenario, const std::string& root, const std::string& physicalRoot)
{
    for (const auto& process : scenario.processes) {
        require(!fuzzing::isInside(standardized(process.executablePath), root), "no process runs from a removed folder");
        auto workingFolder = process.workingDirectory ? scenario.fileSystem().resolvingSymlinks(*process.workingDirectory)
                                                      : std::nullopt;
        require(!workingFolder || !fuzzing::isAtOrInside(standardized(*workingFolder), physicalRoot),
                "no process works in a removed folder, whichever way it reached it");
    }
    require(!scenario.processUnjudged, "a removal waits until every process is judged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GuardScenario scenario(fuzzing::textOf(data, size));
    std::string root = standardized(scenario.rootURL);
    std::string home = standardized(scenario.homeDirectory);
    const std::optional<FileIdentity> expected = scenario.expectedIdentity(root);
    RemovalCheckInput input{scenario.rootURL,  expected,           scenario.homeDirectory, gitHubState(scenario.gitHubState),
                            scenario.serviceRunning, scenario.processes, scenario.processesInside(expected)};
    if (!RemovalGuard::validate(input, scenario.fileSystem()).isApproved())
        return 0;

    require(input.gitHubState.isUnregistered() && !input.serviceInstalled, "only a dropped, uninstalled runner goes");
    auto components = fuzzing::componentsInside(root, home);
    require(components && !components->empty(), "a removed folder lies strictly inside home");
    require(components->size() > 1 || std::find(wellKnownFolders.begin(), wellKnownFolders.end(), components->front()) ==
                                          wellKnownFolders.end(),
            "home's well-known folders are never removed");
    // Links at or above home are the user's own setup; below it the path must be the folder itself.
    auto physicalHome = scenario.fileSystem().resolvingSymlinks(home);
    require(physicalHome.has_value(), "a removed folder's home exists");
    requireNoLinkOnTheWay(scenario, physicalHome->native(), *components);
    std::string physicalRoot = physicalHome->native();
    for (const auto& component : *components)
        physicalRoot += (physicalRoot == "/" ? "" : "/") + component;
    require(scenario.kindAt(physicalRoot) == GuardScenario::Kind::folder, "a removed folder is a folder");
    requireUnused(scenario, root, physicalRoot);
    return 0;
}
