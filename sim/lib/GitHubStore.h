#pragma once

#include "JsonFile.h"
#include "SandboxPaths.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane::sim {

// The simulated GitHub: one JSON state file, read and written only under its lock. Its shape:
//   { "host": "github.com", "auth": {"signedIn": true, "user": "octocat"}, "nextId": 1000,
//     "repos": { "owner/repo": { "runners": [...], "runs": [...], "queue": [...] } },
//     "tokens": [...], "failures": { "owner/repo" or "*": { endpoint or "*": kind } } }
class GitHubStore {
public:
    explicit GitHubStore(const SandboxPaths& sandbox);

    // Runs `change` on the state under the exclusive lock and writes the state back when it changed.
    template <class Change>
    auto update(Change&& change);
    nlohmann::json read() const;
    void write(const nlohmann::json& state) const;

private:
    std::filesystem::path statePath_;
    std::filesystem::path lockPath_;
};

// Helpers over the state document. Lookups return nullptr when absent.
namespace github {

nlohmann::json* findRepo(nlohmann::json& state, const std::string& fullName);
nlohmann::json* findRunnerById(nlohmann::json& repo, std::int64_t id);
nlohmann::json* findRunnerByName(nlohmann::json& repo, const std::string& name);
bool removeRunner(nlohmann::json& repo, std::int64_t id);
std::int64_t takeNextId(nlohmann::json& state);
// A runner counts as online while the listener process that opened its session still runs, so a
// listener killed without a word goes offline as it does on GitHub.
bool sessionAlive(const nlohmann::json& runner);
void openSession(nlohmann::json& runner, pid_t pid);
void closeSession(nlohmann::json& runner);
// The runner as GitHub's API lists it.
nlohmann::json apiRunner(const nlohmann::json& runner);
// The system a runner registered from, as GitHub shows it: its "os" and the read-only labels
// "self-hosted", the system and the architecture.
struct RunnerPlatform {
    std::string os;
    std::string architecture;
};
inline const RunnerPlatform macPlatform{"macOS", "ARM64"};
// Linux on this machine's architecture (X64, ARM64, ARM), as the runner names it.
RunnerPlatform linuxPlatform();
nlohmann::json labelsFor(const std::vector<std::string>& customLabels, const RunnerPlatform& platform = macPlatform);
// A runner record as registration adds it to a repository's "runners".
nlohmann::json newRunner(std::int64_t id, const std::string& name, const std::vector<std::string>& customLabels,
                         const RunnerPlatform& platform = macPlatform);
// A failure record under "failures": the kind alone, or with `times` > 0 the kind and how many
// more requests it hits (gh counts it down).
nlohmann::json failureRecord(const std::string& kind, int times);

// Tokens: one hour, accepted once, for one repository and one purpose ("registration"/"remove").
nlohmann::json issueToken(nlohmann::json& state, const std::string& repo, const std::string& purpose);
// True (and the token used up) when it is valid for the repository and purpose.
bool redeemToken(nlohmann::json& state, const std::string& token, const std::string& repo, const std::string& purpose);

} // namespace github

template <class Change>
auto GitHubStore::update(Change&& change)
{
    FileLock lock(lockPath_, FileLock::Kind::exclusive);
    nlohmann::json state = readJsonFile(statePath_);
    const nlohmann::json before = state;
    if constexpr (std::is_void_v<decltype(change(state))>) {
        change(state);
        if (state != before)
            write(state);
    } else {
        auto result = change(state);
        if (state != before)
            write(state);
        return result;
    }
}

} // namespace corvane::sim
