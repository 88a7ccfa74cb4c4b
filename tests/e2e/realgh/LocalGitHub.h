#pragma once

#include "TemporaryFolder.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace corvane::realgh {

inline const std::string gitHubToken = "ghp_corvaneTestToken";
inline const std::string enterpriseToken = "ghe_corvaneTestToken";
inline const std::string enterpriseHost = "ghe.example.com";

// The project's local GitHub (local-github.py) in a folder of its own: a proxy on 127.0.0.1 that
// terminates TLS for api.github.com and ghe.example.com with a CA made for this run and answers
// from the fixture. Started by the constructor, ended (and reaped) by the destructor; it also
// ends by itself after a bounded lifetime.
class LocalGitHub {
public:
    LocalGitHub();
    ~LocalGitHub();
    LocalGitHub(const LocalGitHub&) = delete;
    LocalGitHub& operator=(const LocalGitHub&) = delete;

    // The answers from now on (the server reads the fixture at every request).
    void serve(const nlohmann::json& fixture) const;
    const std::filesystem::path& folder() const { return folder_.path(); }
    int port() const { return port_; }

    // What gh needs to reach this server instead of GitHub and nothing else: the proxy, the CA,
    // the tokens of both hosts and a configuration folder of its own that knows the Enterprise
    // host. Values absent are variables to remove.
    std::map<std::string, std::optional<std::string>> ghEnvironment() const;

private:
    testing::TemporaryFolder folder_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// Sets variables of this process while it lives (the command runner's children inherit them)
// and puts the old values back after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& changes);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value);
    std::map<std::string, std::optional<std::string>> previous_;
};

// A runner as GitHub lists it.
nlohmann::json runnerRecord(std::int64_t id, const std::string& name, bool online = true);
// That many runners, ids from `firstID` on.
nlohmann::json runnerRecords(std::size_t count, std::int64_t firstID = 1);

} // namespace corvane::realgh
