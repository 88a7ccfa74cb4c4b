// The cleanup guard over trees of folders, files and links drawn from the input. Whatever it
// approves must lie in a cleanable section of the runner folder with no link on the way there: in
// a work folder that is none of the runner's own entries, or an old log file of "_diag".
#include "FuzzSupport.h"
#include "GuardScenario.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "safety/CleanupGuard.h"

#include <algorithm>

using namespace corvane;
using fuzzing::GuardScenario;
using fuzzing::require;

namespace {

// The checks below compare paths as text, so the root, the target and the process paths all pass
// through here first.
std::string standardized(const std::string& path) { return paths::standardized(path).native(); }

// The name needs something before the suffix: ".log" has size 4 and is no log, "a.log" has size 5
// and is one.
bool isLogName(const std::string& name) { return name.size() > 4 && name.ends_with(".log"); }

// The newest log of one kind among the files of "_diag" as built, by the time in the runner's own
// name form; it must survive every clean.
std::string newestLog(const GuardScenario& scenario, const std::string& diag, std::string_view prefix)
{
    std::string newest;
    std::uint64_t newestTime = 0;
    for (const auto& name : scenario.namesIn(diag)) {
        auto time = RunnerFolderLayout::logTime(name, prefix);
        // Folders and links with a log's name do not count. newest.empty() lets the first match in
        // even if its time is 0, and on equal times the name met first stays.
        if (time && scenario.kindAt(diag + "/" + name) == GuardScenario::Kind::file && (newest.empty() || *time > newestTime)) {
            newest = name;
            newestTime = *time;
        }
    }
    return newest;
}

void requireNoLinkOnTheWay(const GuardScenario& scenario, const std::string& target)
{
    // The search starts at 1 to pass over the leading slash. For "/r/_diag/a.log" it tests "/r"
    // and "/r/_diag"; the last component is not tested here.
    for (std::size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1))
        require(scenario.kindAt(target.substr(0, slash)) != GuardScenario::Kind::link, "no link on the way to a target");
}

void requireCleanableSection(const GuardScenario& scenario, const std::vector<std::string>& components,
                             const std::string& rootPath)
{
    // Both indexes rely on the caller having required at least two components.
    const std::string& section = components[0];
    const std::string& name = components[1];
    if (section == "_diag") {
        const std::string diag = rootPath + "/_diag";
        require(components.size() == 2 && isLogName(name), "a _diag target is a log directly inside it");
        require(scenario.kindAt(diag + "/" + name) != GuardScenario::Kind::folder
                    && scenario.kindAt(diag + "/" + name) != GuardScenario::Kind::link,
                "only a file is a log");
        // Without a log of that kind newestLog returns an empty string, which cannot equal a name
        // that has passed isLogName.
        require(name != newestLog(scenario, diag, "Runner_") && name != newestLog(scenario, diag, "Worker_"),
                "the newest logs survive");
        // "Runner_x.log" fails unless logTime can read a time from it, while "a.log" bears neither
        // prefix and passes.
        for (std::string_view prefix : {"Runner_", "Worker_"})
            require(!name.starts_with(prefix) || RunnerFolderLayout::logTime(name, prefix),
                    "a runner or worker log name without the runner's form survives");
        return;
    }
    require(section == scenario.workFolderName, "a target lies in the work folder or in _diag");
    require(!fuzzing::isRunnersOwnEntryName(section) && section != "." && section != ".." && !section.empty(),
            "the work folder is a plain folder of its own, never one of the runner's");
    // A cache folder itself must stay and only its contents may go: "_tool" right below the work
    // folder makes two components and fails, "_tool/x" makes three and passes. Any other entry
    // must not begin with an underscore, however deep the target lies.
    bool cache = name == "_tool" || name == "_actions" || name == "_temp";
    require(cache ? components.size() > 2 : !name.starts_with("_"), "a work-folder target is a checkout or inside a cache");
    // Log targets returned above, so this rule binds work-folder targets only.
    require(!scenario.serviceRunning, "work folders are cleaned only with the service stopped");
}

void requireNoJobRunning(const GuardScenario& scenario, const std::string& rootPath)
{
    for (const auto& process : scenario.processes) {
        std::string executable = standardized(process.executablePath);
        // The slash in the suffix demands the exact file name, so "MyRunner.Worker" does not
        // count.
        require(!(fuzzing::isInside(executable, rootPath) && executable.ends_with("/Runner.Worker")),
                "no worker runs from the runner folder");
        // Links are resolved first because a process may have entered the runner folder through
        // one. A working directory that is unknown or cannot be resolved passes this check;
        // processUnjudged is required to be false separately, after the loop.
        auto workingFolder = process.workingDirectory ? scenario.fileSystem().resolvingSymlinks(*process.workingDirectory)
                                                      : std::nullopt;
        require(!workingFolder || !fuzzing::isAtOrInside(standardized(*workingFolder), rootPath),
                "no process works in the runner folder, whichever way it reached it");
    }
    require(!scenario.processUnjudged, "a clean waits until every process is judged");
}

} // namespace

// Checks approvals only. A refusal ends the input at once, so a guard that refuses too much goes
// unnoticed here; what is tested is that no approval breaks a rule. The rules are worked out again
// from the scenario and not taken from the guard's answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    GuardScenario scenario(fuzzing::textOf(data, size));
    const auto& fileSystem = scenario.fileSystem();
    // The root is resolved through its links, or used as given if that fails. The target is only
    // standardized later on, so that requireNoLinkOnTheWay still meets the links in its path.
    std::string rootPath = standardized(fileSystem.resolvingSymlinks(scenario.rootURL).value_or(scenario.rootURL));
    const std::optional<FileIdentity> expected = scenario.expectedIdentity(rootPath);
    CleanupCheckInput input{scenario.targetURL, scenario.rootURL,   scenario.workFolderName,         expected,
                            scenario.processes, !scenario.serviceRunning, scenario.processesInside(expected)};
    if (!CleanupGuard::validate(input, fileSystem).isApproved())
        return 0;

    require(scenario.kindAt(rootPath) == GuardScenario::Kind::folder, "the runner folder is a folder");
    std::string target = standardized(scenario.targetURL);
    auto components = fuzzing::componentsInside(target, rootPath);
    // Has to come before the section check, which reads components 0 and 1. It also rejects the
    // runner folder itself and its direct entries: "_diag" alone is one component, "_diag/a.log"
    // is two.
    require(components && components->size() >= 2, "a target lies below the runner folder's entries");
    requireNoLinkOnTheWay(scenario, target);
    requireCleanableSection(scenario, *components, rootPath);
    requireNoJobRunning(scenario, rootPath);
    return 0;
}
