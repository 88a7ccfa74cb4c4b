#include "discovery/RunnerDiscovery.h"

#include "discovery/LaunchAgentSource.h"
#include "filesystem/Paths.h"
#include "filesystem/RunnerCoreError.h"
#include "layout/RunnerFolderLayout.h"

#include <string>
#include <unordered_map>

namespace corvane {

namespace {

// The runner folder above a program that lies directly in "bin" or a "bin.<version>" folder.
std::optional<std::filesystem::path> rootAboveBinFolder(const std::filesystem::path& program)
{
    std::filesystem::path folder = paths::standardized(program).parent_path();
    std::string name = paths::lastPathComponent(folder);
    if (name != "bin" && !name.starts_with("bin."))
        return std::nullopt;
    return folder.parent_path();
}

// The working directory, else the program's folder: a launch agent's program must lie in "bin"
// (or "bin.*") below the root, a unit's may also lie in the root itself (runsvc.sh, run.sh).
std::optional<std::filesystem::path> rootOfService(const ServiceDefinition& service)
{
    if (service.workingDirectory)
        return service.workingDirectory;
    if (service.programArguments.empty())
        return std::nullopt;
    const bool isUnit = service.scope != ServiceScope::launchAgent;
    if (isUnit && !service.programArguments.front().starts_with('/'))
        return std::nullopt;
    const std::filesystem::path& program = service.programArguments.front();
    if (auto root = rootAboveBinFolder(program))
        return root;
    if (!isUnit)
        return std::nullopt;
    return paths::standardized(program).parent_path();
}

void attachService(DiscoveredRunner& runner, const std::optional<ServiceDefinition>& service,
                   std::uint32_t ownerUID, std::uint32_t currentUserID)
{
    if (!runner.service)
        runner.service = service;
    if (ownerUID != currentUserID)
        runner.issue = DiscoveryIssue::notManageable;
}

void mergeInto(DiscoveredRunner& runner, const RunnerDiscovery::Candidate& candidate, std::uint32_t currentUserID)
{
    attachService(runner, candidate.service, candidate.ownerUID, currentUserID);
    runner.isUserAdded = runner.isUserAdded || candidate.isUserAdded;
}

void appendListenerCandidates(std::vector<RunnerDiscovery::Candidate>& candidates,
                              std::span<const ProcessInfoSnapshot> processes)
{
    for (const ProcessInfoSnapshot& process : processes) {
        // Only an absolute path says where the program lies; a relative one is relative to a
        // working directory we do not know.
        const std::string& executable = process.executablePath;
        if (!executable.starts_with('/') || paths::lastPathComponent(executable) != RunnerFolderLayout::listenerProgramName)
            continue;
        if (auto root = rootAboveBinFolder(executable))
            candidates.push_back({std::move(*root), std::nullopt, process.uid, false});
    }
}

} // namespace

std::vector<DiscoveredRunner> RunnerDiscovery::discover(const std::optional<std::filesystem::path>& launchAgentsDirectory,
                                                        const std::vector<std::filesystem::path>& userAddedRoots) const
{
    return discover(launchAgentsDirectory, userAddedRoots, processTable_.listProcessesForRefresh());
}

std::vector<DiscoveredRunner> RunnerDiscovery::discover(const std::optional<std::filesystem::path>& launchAgentsDirectory,
                                                        const std::vector<std::filesystem::path>& userAddedRoots,
                                                        std::span<const ProcessInfoSnapshot> processes) const
{
    return discover(LaunchAgentSource(launchAgentsDirectory), userAddedRoots, processes);
}

std::vector<DiscoveredRunner> RunnerDiscovery::discover(const ServiceDefinitionSource& services,
                                                        const std::vector<std::filesystem::path>& userAddedRoots,
                                                        std::span<const ProcessInfoSnapshot> processes) const
{
    const std::uint32_t currentUserID = processTable_.currentUserID();
    std::vector<DiscoveredRunner> runners;
    std::unordered_map<FileIdentity, std::size_t> byIdentity;
    std::unordered_map<std::string, std::size_t> byPath;
    auto positionOf = [&](const std::optional<FileIdentity>& identity, const std::string& path) -> std::optional<std::size_t> {
        if (identity)
            if (auto found = byIdentity.find(*identity); found != byIdentity.end())
                return found->second;
        if (auto found = byPath.find(path); found != byPath.end())
            return found->second;
        return std::nullopt;
    };
    for (const Candidate& candidate : collectCandidates(services, userAddedRoots, processes, currentUserID)) {
        Folder folder = folderOf(candidate);
        if (auto position = positionOf(folder.identity, folder.root.native())) {
            mergeInto(runners[*position], candidate, currentUserID);
            continue;
        }
        byPath.emplace(folder.root.native(), runners.size());
        if (folder.identity)
            byIdentity.emplace(*folder.identity, runners.size());
        runners.push_back(build(candidate, std::move(folder), currentUserID));
    }
    attachNamedServices(runners, services, currentUserID);
    return runners;
}

void RunnerDiscovery::attachNamedServices(std::vector<DiscoveredRunner>& runners, const ServiceDefinitionSource& services,
                                          std::uint32_t currentUserID) const
{
    for (DiscoveredRunner& runner : runners) {
        // Only a folder of ours is read; another user's is left untouched.
        if (runner.service || runner.issue)
            continue;
        if (auto service = services.serviceNamedBy(runner.rootURL, fileReader_))
            attachService(runner, service, service->runsAsUserID.value_or(currentUserID), currentUserID);
    }
}

std::vector<RunnerDiscovery::Candidate> RunnerDiscovery::collectCandidates(
    const ServiceDefinitionSource& services,
    const std::vector<std::filesystem::path>& userAddedRoots, std::span<const ProcessInfoSnapshot> processes,
    std::uint32_t currentUserID) const
{
    std::vector<Candidate> candidates;
    for (auto& service : services.installedServices(fileReader_))
        if (auto root = rootOfService(service)) {
            const std::uint32_t owner = service.runsAsUserID.value_or(currentUserID);
            candidates.push_back({std::move(*root), std::move(service), owner, false});
        }
    appendListenerCandidates(candidates, processes);
    for (const auto& root : userAddedRoots)
        candidates.push_back({root, std::nullopt, currentUserID, true});
    return candidates;
}

// A service may name the runner folder through a link while its listener runs from the folder
// itself (the kernel names a program by its resolved path): both meet as one runner by the identity
// of the folder the path leads to, and its programs are looked for below the resolved path.
RunnerDiscovery::Folder RunnerDiscovery::folderOf(const Candidate& candidate) const
{
    Folder folder{paths::standardized(candidate.rootURL), {}, std::nullopt};
    const std::optional<std::filesystem::path> resolved = fileReader_.resolvingSymlinks(folder.root);
    folder.resolved = resolved ? paths::standardized(*resolved) : folder.root;
    folder.identity = fileReader_.identityIfReadable(folder.resolved);
    return folder;
}

DiscoveredRunner RunnerDiscovery::build(const Candidate& candidate, Folder folder, std::uint32_t currentUserID) const
{
    DiscoveredRunner runner;
    runner.id = folder.identity ? folder.identity->text() : folder.root.native();
    runner.rootURL = std::move(folder.root);
    runner.resolvedRootURL = std::move(folder.resolved);
    runner.identity = folder.identity;
    runner.service = candidate.service;
    runner.isUserAdded = candidate.isUserAdded;
    // Another user's folder is not ours to read: nothing in it is touched.
    if (candidate.ownerUID != currentUserID)
        runner.issue = DiscoveryIssue::notManageable;
    else
        inspectFolder(runner);
    return runner;
}

// The checks in order; the first that applies decides the issue.
void RunnerDiscovery::inspectFolder(DiscoveredRunner& runner) const
{
    if (auto issue = accessIssue(runner.rootURL)) {
        runner.issue = issue;
        return;
    }
    runner.config = readConfig(runner.rootURL);
    if (!runner.config)
        runner.issue = DiscoveryIssue::notConfigured;
}

std::optional<DiscoveryIssue> RunnerDiscovery::accessIssue(const std::filesystem::path& root) const
{
    if (!fileReader_.fileExists(root))
        return DiscoveryIssue::folderMissing;
    try {
        fileReader_.contentsOfDirectory(root); // an access probe; the listing is not needed
    } catch (const RunnerCoreError& error) {
        return error.isPermissionDenied() ? DiscoveryIssue::needsAccess : DiscoveryIssue::folderMissing;
    } catch (...) {
        return DiscoveryIssue::folderMissing;
    }
    return std::nullopt;
}

// Missing, unreadable (permission included), too large or invalid all give none.
std::optional<RunnerConfig> RunnerDiscovery::readConfig(const std::filesystem::path& root) const
{
    const std::filesystem::path configURL = root / ".runner";
    try {
        if (!fileReader_.fileExists(configURL))
            return std::nullopt;
        // A ".runner" past the cap is no runner's: it is not read on.
        if (auto data = fileReader_.readDataUpTo(configURL, RunnerConfig::maxFileBytes))
            return RunnerConfig::parse(*data);
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace corvane
