/*
 * Keeps the simulated GitHub's state in a JSON file and edits it through free functions. A caller
 * passes a change to GitHubStore::update, which locks, reads, applies it and writes back; the
 * github helpers work on that in-memory document and do no locking. The pointers they return lead
 * into the document, so they last only until its arrays or objects are altered. The lock is a file
 * of its own because each write replaces the state file.
 */
#include "GitHubStore.h"

#include "Clock.h"
#include "Processes.h"

#include <sys/utsname.h>

#include <random>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

GitHubStore::GitHubStore(const SandboxPaths& sandbox)
    : statePath_(sandbox.githubState())
    , lockPath_(sandbox.githubLock())
{
}

json GitHubStore::read() const
{
    FileLock lock(lockPath_, FileLock::Kind::shared);
    return readJsonFile(statePath_);
}

// Takes no lock itself: update calls it while holding the exclusive one, and a second flock
// through another descriptor would wait for the first forever.
void GitHubStore::write(const json& state) const
{
    writeJsonFile(statePath_, state);
}

namespace github {

namespace {

// Returns the first match. A missing key compares as null, and a value that is no array, such as
// the null that operator[] adds for a missing key, finds nothing.
json* findInArray(json& array, const char* key, const json& value)
{
    if (!array.is_array())
        return nullptr;
    for (auto& element : array)
        if (element.value(key, json()) == value)
            return &element;
    return nullptr;
}

std::string randomToken()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::random_device device;
    // The alphabet has 32 characters, so the remainder picks each evenly; the token is 3 + 26 = 29
    // characters long.
    std::mt19937_64 generator(device());
    std::string token = "AAS";
    for (int index = 0; index < 26; ++index)
        token += alphabet[generator() % 32];
    return token;
}

} // namespace

json* findRepo(json& state, const std::string& fullName)
{
    auto& repos = state["repos"];
    auto found = repos.find(fullName);
    return found == repos.end() ? nullptr : &*found;
}

json* findRunnerById(json& repo, std::int64_t id)
{
    return findInArray(repo["runners"], "id", id);
}

json* findRunnerByName(json& repo, const std::string& name)
{
    return findInArray(repo["runners"], "name", name);
}

bool removeRunner(json& repo, std::int64_t id)
{
    json& runners = repo["runners"];
    for (auto runner = runners.begin(); runners.is_array() && runner != runners.end(); ++runner)
        if (runner->value("id", std::int64_t{0}) == id) {
            // Erasing invalidates the iterator, so the search ends here.
            runners.erase(runner);
            return true;
        }
    return false;
}

// Two processes get different ids only if this runs inside GitHubStore::update. A state without
// "nextId" hands out 1000 and stores 1001.
std::int64_t takeNextId(json& state)
{
    std::int64_t id = state.value("nextId", std::int64_t{1000});
    state["nextId"] = id + 1;
    return id;
}

bool sessionAlive(const json& runner)
{
    auto session = runner.find("session");
    if (session == runner.end() || !session->is_object())
        return false;
    return isAlive(session->value("pid", 0), session->value("startTicks", 0ULL));
}

// Records the start ticks beside the pid for sessionAlive to pass to isAlive; they are 0 when the
// process cannot be read.
void openSession(json& runner, pid_t pid)
{
    auto stat = readProcStat(pid);
    runner["session"] = {{"pid", pid}, {"startTicks", stat ? stat->startTicks : 0ULL}};
}

void closeSession(json& runner)
{
    runner.erase("session");
    runner["busy"] = false;
}

// Busy also requires a live session, so a listener killed during a job is listed as offline and
// idle although its record still says busy. A record without id or name throws.
json apiRunner(const json& runner)
{
    bool online = sessionAlive(runner);
    return {{"id", runner.at("id")},
            {"name", runner.at("name")},
            {"os", runner.value("os", "macOS")},
            {"status", online ? "online" : "offline"},
            {"busy", online && runner.value("busy", false)},
            {"ephemeral", false},
            {"labels", runner.value("labels", json::array())}};
}

RunnerPlatform linuxPlatform()
{
    utsname system{};
    std::string machine = ::uname(&system) == 0 ? system.machine : "";
    // "arm64" must be tested before the "arm" prefix, which would match it too. "armv7l" gives
    // ARM; other names, or a failed uname, give X64.
    if (machine == "aarch64" || machine == "arm64")
        return {"Linux", "ARM64"};
    if (machine.rfind("arm", 0) == 0)
        return {"Linux", "ARM"};
    return {"Linux", "X64"};
}

// Ids count on across both loops: the read-only labels take 1 to 3, the first custom label 4.
json labelsFor(const std::vector<std::string>& customLabels, const RunnerPlatform& platform)
{
    json labels = json::array();
    std::int64_t id = 1;
    for (const std::string& system : {std::string("self-hosted"), platform.os, platform.architecture})
        labels.push_back({{"id", id++}, {"name", system}, {"type", "read-only"}});
    for (const auto& custom : customLabels)
        labels.push_back({{"id", id++}, {"name", custom}, {"type", "custom"}});
    return labels;
}

json newRunner(std::int64_t id, const std::string& name, const std::vector<std::string>& customLabels, const RunnerPlatform& platform)
{
    return {{"id", id}, {"name", name}, {"os", platform.os}, {"busy", false}, {"labels", labelsFor(customLabels, platform)}};
}

json failureRecord(const std::string& kind, int times)
{
    return times > 0 ? json{{"kind", kind}, {"times", times}} : json(kind);
}

json issueToken(json& state, const std::string& repo, const std::string& purpose)
{
    std::time_t expires = wallClockNow() + 3600;
    json token = {{"token", randomToken()}, {"repo", repo}, {"purpose", purpose}, {"expiresAt", expires}, {"used", false}};
    json& tokens = state["tokens"];
    tokens.push_back(token);
    // The oldest tokens go first: adding a 65th drops the first, which can then no longer be
    // redeemed.
    while (tokens.size() > 64)
        tokens.erase(tokens.begin());
    return {{"token", token["token"]}, {"expires_at", isoTimestamp(expires)}};
}

bool redeemToken(json& state, const std::string& token, const std::string& repo, const std::string& purpose)
{
    json* record = findInArray(state["tokens"], "token", token);
    // Missing fields count against the token: "used" defaults to true and the expiry to 0. A
    // refused attempt does not use it up.
    if (record == nullptr || record->value("used", true) || record->value("repo", "") != repo
        || record->value("purpose", "") != purpose || record->value("expiresAt", std::time_t{0}) < wallClockNow())
        return false;
    (*record)["used"] = true;
    return true;
}

} // namespace github

} // namespace corvane::sim
