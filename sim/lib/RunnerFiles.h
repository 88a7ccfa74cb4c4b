#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::sim {

// What the runner's configuration writes into ".runner".
struct RunnerRegistration {
    std::int64_t agentId = 0;
    std::string agentName;
    std::int64_t poolId = 1;
    std::string gitHubUrl;
    std::string workFolder = "_work";
};

// "owner/repo" from "https://github.com/owner/repo" (a trailing "/" or ".git" allowed), or none.
std::optional<std::string> repoFromGitHubUrl(const std::string& url);
std::string gitHubUrlOf(const std::string& repoFullName);

// The service label the runner's service script derives: "actions.runner.OWNER-REPO.NAME".
std::string serviceLabel(const std::string& repoFullName, const std::string& runnerName);

// ".runner", written as GitHub's runner writes it (UTF-8 with a byte-order mark, indented).
void writeRunnerFile(const std::filesystem::path& runnerRoot, const RunnerRegistration& registration);
std::optional<RunnerRegistration> readRunnerFile(const std::filesystem::path& runnerRoot);

// ".credentials" and ".credentials_rsaparams": what a registration leaves beside ".runner".
void writeCredentialFiles(const std::filesystem::path& runnerRoot, std::int64_t agentId);
// What a local removal deleted: the credentials, the settings (".runner").
struct LocalConfigurationRemoval {
    bool credentials = false;
    bool settings = false;
};
// Deletes the registration as GitHub's runner does: when ".credentials" or ".credentials_migrated"
// exists, both and ".credentials_rsaparams"; when ".runner" or ".runner_migrated" exists, both.
LocalConfigurationRemoval removeLocalConfiguration(const std::filesystem::path& runnerRoot);

// The folder of the runner a program runs from: the parent of its "bin" (or "bin.*") folder.
// Throws SimError unless it lies in a simulated machine.
std::filesystem::path runnerRootOfCurrentProgram();

} // namespace corvane::sim
