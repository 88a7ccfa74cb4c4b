// The cleanup guard over trees of folders, files and links drawn from the input. Whatever it
// approves must lie in a cleanable section of the runner folder with no link on the way there.
#include "FuzzSupport.h"
#include "GuardScenario.h"

#include "filesystem/Paths.h"
#include "safety/CleanupGuard.h"

#include <algorithm>

using namespace corvane;
using fuzzing::GuardScenario;
using fuzzing::require;

namespace {

std::string standardized(const std::string& path) { return paths::standardized(path).native(); }

bool isLogName(const std::string& name) { return name.size() > 4 && name.ends_with(".log"); }

// The newest log of one kind in "_diag" as built; it must survive every clean.
std::string newestLog(const std::vector<std::string>& names, std::string_view kind)
{
    std::string newest;
    for (const auto& name : names) {
        if (isLogName(name) && name.starts_with(kind))
            newest = std::max(newest, name);
    }
    return newest;
}

void requireNoLinkOnTheWay(const GuardScenario& scenario, const std::string& target)
{
    for (std::size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1))
        require(scenario.kindAt(target.substr(0, slash)) != GuardScenario::Kind::link, "no link on the way to a target");
}

void requireCleanableSection(const GuardScenario& scenario, const std::vector<std::string>& components,
                             const std::string& rootPath)
{
    const std::string& section = components[0];
    const std::string& name = components[1];
    if (section == scenario.workFolderName) {
        bool cache = name == "_tool" || name == "_actions" || name == "_temp";
        require(cache ? components.size() > 2 : !name.starts_with("_"), "a work-folder target is a checkout or inside a cache");
        require(!scenario.serviceRunning, "work folders are cleaned only with the service stopped");
        return;
    }
    require(section == "_diag", "a target lies in the work folder or in _diag");
    require(components.size() == 2 && isLogName(name), "a _diag target is a log directly inside it");
    auto logs = scenario.namesIn(rootPath + "/_diag");
    require(name != newestLog(logs, "Runner_") && name != newestLog(logs, "Worker_"), "the newest logs survive");
}

void requireNoJobRunning(const GuardScenario& scenario, const std::string& rootPath)
{
    for (const auto& process : scenario.processes) {
        std::string executable = standardized(process.executablePath);
        require(!(fuzzing::isInside(executable, rootPath) && executable.ends_with("/Runner.Worker")),
                "no worker runs from the runner folder");
        auto workingFolder = process.workingDirectory ? scenario.fileSystem().resolvingSymlinks(*process.workingDirectory)
                                                      : std::nullopt;
        require(!workingFolder || !fuzzing::isAtOrInside(standardized(*workingFolder), rootPath),
                "no process works in the runner folder, whichever way it reached it");
    }
    require(!scenario.processUnjudged, "a clean waits until every process is judged");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GuardScenario scenario(fuzzing::textOf(data, size));
    const auto& fileSystem = scenario.fileSystem();
    std::string rootPath = standardized(fileSystem.resolvingSymlinks(scenario.rootURL).value_or(scenario.rootURL));
    const std::optional<FileIdentity> expected = scenario.expectedIdentity(rootPath);
    CleanupCheckInput input{scenario.targetURL, scenario.rootURL,   scenario.workFolderName,         expected,
                            scenario.processes, !scenario.serviceRunning, scenario.processesInside(expected)};
    if (!CleanupGuard::validate(input, fileSystem).isApproved())
        return 0;

    require(scenario.kindAt(rootPath) == GuardScenario::Kind::folder, "the runner folder is a folder");
    std::string target = standardized(scenario.targetURL);
    auto components = fuzzing::componentsInside(target, rootPath);
    require(components && components->size() >= 2, "a target lies below the runner folder's entries");
    requireNoLinkOnTheWay(scenario, target);
    requireCleanableSection(scenario, *components, rootPath);
    requireNoJobRunning(scenario, rootPath);
    return 0;
}
