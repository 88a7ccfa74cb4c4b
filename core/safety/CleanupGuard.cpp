#include "safety/CleanupGuard.h"

#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "safety/GuardSupport.h"

#include <string>
#include <vector>

namespace corvane::CleanupGuard {

namespace {

using Reason = CleanupRefusalReason;
using Components = std::vector<std::string>;

struct Root {
    std::filesystem::path url; // links resolved, standardised
    std::string path;
    std::string prefix;
};

Root resolvedRoot(const std::filesystem::path& rootURL, const FileSystemReader& fileReader)
{
    // A path that cannot be resolved (an item on it is missing) is taken as written, standardised;
    // a link left in it still cannot be passed, as the remover's walk never follows one.
    std::filesystem::path url = judgedFolder(rootURL, fileReader);
    return Root{url, url.native(), paths::folderPrefix(url.native())};
}

bool identityMatches(const Root& root, const std::optional<FileIdentity>& expected, const FileSystemReader& fileReader)
{
    return expected && fileReader.identityIfReadable(root.url) == *expected;
}

// The target's components below the runner folder; nothing when it is the folder itself, one of
// its immediate entries, or not inside it.
std::optional<Components> componentsInside(const std::string& targetPath, const Root& root)
{
    auto components = safety::componentsBelow(targetPath, root.prefix);
    if (!components || components->size() < 2)
        return std::nullopt;
    for (const auto& component : *components) {
        if (component == "." || component == "..")
            return std::nullopt;
    }
    return components;
}

std::optional<Reason> workFolderRule(const Components& components, bool serviceStopped)
{
    // The runner's bookkeeping never goes; a folder a clean empties stays, only its contents go.
    const auto kind = RunnerFolderLayout::workEntryOf(components[1]);
    if (!RunnerFolderLayout::sectionOf(kind) || (RunnerFolderLayout::isEmptiedNotRemoved(kind) && components.size() == 2))
        return Reason::outsideAllowedSection;
    if (!serviceStopped)
        return Reason::serviceStillRunning;
    return std::nullopt;
}

std::optional<Reason> diagRule(const Components& components, const std::string& targetPath, const Root& root,
                               const FileSystemReader& fileReader)
{
    if (components.size() > 2 || paths::pathExtension(targetPath) != "log")
        return Reason::outsideAllowedSection;
    // Only a file is a log: a folder named like one is never emptied.
    const std::filesystem::path target(targetPath);
    const bool isPlainFile = !fileReader.isSymbolicLink(target) && !fileReader.isDirectory(target);
    const RunnerFolderLayout::DiagEntry entry{components[1], isPlainFile};
    if (!entry.isPlainFile)
        return Reason::outsideAllowedSection;
    // A "_diag" that cannot be listed cannot tell which log is being written, so none goes.
    const auto diag = RunnerFolderLayout::readDiagFolder(fileReader, safety::appending(root.url, RunnerFolderLayout::diagFolderName));
    if (!diag.listed || !RunnerFolderLayout::isOldLog(entry, diag.current))
        return Reason::newestDiagLog;
    return std::nullopt;
}

std::optional<Reason> sectionRule(const Components& components, const std::string& targetPath, const Root& root,
                                  const CleanupCheckInput& input, const FileSystemReader& fileReader)
{
    // A work folder that is one of the runner's own entries is never taken for one.
    if (components[0] == input.workFolderName && !RunnerFolderLayout::workFolderProblem(input.workFolderName))
        return workFolderRule(components, input.serviceStopped);
    if (components[0] == RunnerFolderLayout::diagFolderName)
        return diagRule(components, targetPath, root, fileReader);
    return Reason::outsideAllowedSection;
}

// A job's worker running from the folder, or any process working inside it as the process table
// judged by the folder's identity; an answer that cannot say refuses too.
std::optional<Reason> busyRefusal(const CleanupCheckInput& input, const Root& root, const FileIdentity& rootIdentity)
{
    for (const auto& process : input.processes) {
        std::string executable = paths::standardized(process.executablePath).native();
        if (paths::isBelow(executable, root.path) && paths::lastPathComponent(executable) == RunnerFolderLayout::workerProgramName)
            return Reason::runnerBusy;
    }
    const std::optional<bool> inUse = input.processesInside.inUse(rootIdentity);
    if (!inUse)
        return Reason::processesUnknown;
    return *inUse ? std::optional(Reason::runnerBusy) : std::nullopt;
}

std::optional<Reason> firstRefusal(const CleanupCheckInput& input, const FileSystemReader& fileReader)
{
    Root root = resolvedRoot(input.rootURL, fileReader);
    if (!fileReader.fileExists(safety::appending(root.url, ".runner")))
        return Reason::missingDotRunner;
    if (!identityMatches(root, input.expectedIdentity, fileReader))
        return Reason::identityMismatch;
    std::string targetPath = paths::standardized(input.targetURL).native();
    auto components = componentsInside(targetPath, root);
    if (!components)
        return Reason::outsideAllowedSection;
    if (safety::hasLinkOnTheWay(root.url, std::span(*components).first(components->size() - 1), fileReader))
        return Reason::symlinkInPath;
    if (auto refusal = sectionRule(*components, targetPath, root, input, fileReader))
        return refusal;
    // The identity test above passed, so the expected identity is the folder's.
    return busyRefusal(input, root, *input.expectedIdentity);
}

} // namespace

std::filesystem::path judgedFolder(const std::filesystem::path& rootURL, const FileSystemReader& fileReader)
{
    return paths::standardized(fileReader.resolvingSymlinks(rootURL).value_or(rootURL));
}

CleanupVerdict validate(const CleanupCheckInput& input, const FileSystemReader& fileReader)
{
    auto refusal = firstRefusal(input, fileReader);
    return refusal ? CleanupVerdict::refused(*refusal) : CleanupVerdict::approved();
}

} // namespace corvane::CleanupGuard
