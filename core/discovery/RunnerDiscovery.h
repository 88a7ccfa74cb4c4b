#pragma once

#include "discovery/DiscoveredRunner.h"
#include "discovery/ServiceDefinition.h"
#include "discovery/ServiceDefinitionSource.h"
#include "filesystem/FileSystemReader.h"
#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace corvane {

// Finds the runner folders of this machine — from the runner services of the machine's service
// manager, the running listener processes and the folders the user added — merges those that name
// the same folder and says for each whether it can be managed. Reads only; keeps nothing between calls.
// The two readers are borrowed and must outlive the discovery.
class RunnerDiscovery {
public:
    // One suggestion of a runner folder before merging.
    struct Candidate {
        std::filesystem::path rootURL; // not yet standardized
        std::optional<ServiceDefinition> service;
        // The process owner for a listener, the user a system unit runs as; the current user otherwise.
        std::uint32_t ownerUID = 0;
        bool isUserAdded = false;
    };

    RunnerDiscovery(const FileSystemReader& fileReader, const ProcessTableReading& processTable)
        : fileReader_(fileReader), processTable_(processTable) {}

    // Without a launch-agents folder, launch agents are not looked for. Never throws; the result
    // keeps the order in which runners were first found.
    std::vector<DiscoveredRunner> discover(const std::optional<std::filesystem::path>& launchAgentsDirectory,
                                           const std::vector<std::filesystem::path>& userAddedRoots) const;
    // The same over a process list the caller has just read, so that one reading of the table
    // serves both discovery and sampling; the table is then asked only for the user id.
    std::vector<DiscoveredRunner> discover(const std::optional<std::filesystem::path>& launchAgentsDirectory,
                                           const std::vector<std::filesystem::path>& userAddedRoots,
                                           std::span<const ProcessInfoSnapshot> processes) const;
    // The same with the services of any service manager. A runner folder no service led to takes
    // the service its own record names (systemd's ".service"), when the source knows one.
    std::vector<DiscoveredRunner> discover(const ServiceDefinitionSource& services,
                                           const std::vector<std::filesystem::path>& userAddedRoots,
                                           std::span<const ProcessInfoSnapshot> processes) const;

private:
    std::vector<Candidate> collectCandidates(const ServiceDefinitionSource& services,
                                             const std::vector<std::filesystem::path>& userAddedRoots,
                                             std::span<const ProcessInfoSnapshot> processes,
                                             std::uint32_t currentUserID) const;
    // A candidate's folder as written (standardized) and as it resolves, with the identity of
    // the folder it leads to.
    struct Folder {
        std::filesystem::path root;
        std::filesystem::path resolved;
        std::optional<FileIdentity> identity;
    };
    Folder folderOf(const Candidate& candidate) const;
    DiscoveredRunner build(const Candidate& candidate, Folder folder, std::uint32_t currentUserID) const;
    void inspectFolder(DiscoveredRunner& runner) const;
    void attachNamedServices(std::vector<DiscoveredRunner>& runners, const ServiceDefinitionSource& services,
                             std::uint32_t currentUserID) const;
    std::optional<DiscoveryIssue> accessIssue(const std::filesystem::path& root) const;
    std::optional<RunnerConfig> readConfig(const std::filesystem::path& root) const;

    const FileSystemReader& fileReader_;
    const ProcessTableReading& processTable_;
};

} // namespace corvane
