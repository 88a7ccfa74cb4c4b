#pragma once

#include "config/RunnerConfig.h"
#include "discovery/DiscoveryIssue.h"
#include "discovery/ServiceDefinition.h"
#include "discovery/RunnerProviderKind.h"
#include "filesystem/FileIdentity.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// One distinct runner folder as discovery found it.
struct DiscoveredRunner {
    // The folder's identity as "deviceID:fileID", or its standardized path when the identity is unknown.
    std::string id;
    RunnerProviderKind provider = RunnerProviderKind::githubActions;
    std::filesystem::path rootURL; // standardized
    std::optional<FileIdentity> identity; // of the folder rootURL leads to, links followed
    std::optional<RunnerConfig> config; // present only when ".runner" was read and decoded
    std::optional<ServiceDefinition> service; // the runner's launch agent or systemd unit
    bool isUserAdded = false;
    std::optional<DiscoveryIssue> issue; // none when the runner can be managed
    // The same folder with the links on its path resolved, where its programs run from; rootURL
    // itself when it cannot be resolved. Its processes are looked for below this path; a removal is
    // judged on rootURL, so a folder reached through a link is still refused.
    std::filesystem::path resolvedRootURL;

    bool operator==(const DiscoveredRunner&) const = default;
};

} // namespace corvane
