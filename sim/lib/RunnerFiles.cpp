/*
 * Converts between repository names and GitHub URLs, and writes, reads and deletes the dot files
 * of a registration in a runner's root folder. The writers put a byte-order mark before the JSON,
 * and readRunnerFile() takes it off again. Removal treats credentials and settings as separate
 * groups and reports on each. The runner's folder itself is derived from the path of the running
 * executable.
 */
#include "RunnerFiles.h"

#include <algorithm>

#include "JsonFile.h"
#include "SandboxPaths.h"
#include "SimError.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace corvane::sim {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// The closing slash is part of the match, so a longer host name that merely starts the same is
// refused.
constexpr std::string_view webPrefix = "https://github.com/";

// Explicit ASCII ranges keep the answer independent of the locale. "/" is not among them, which
// leaves exactly one slash in a name that repoFromGitHubUrl() returns.
bool isPlainComponent(const std::string& text)
{
    if (text.empty() || text == "." || text == "..")
        return false;
    for (char c : text)
        if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-')
            return false;
    return true;
}

} // namespace

std::optional<std::string> repoFromGitHubUrl(const std::string& url)
{
    if (url.compare(0, webPrefix.size(), webPrefix) != 0)
        return std::nullopt;
    std::string rest = url.substr(webPrefix.size());
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    size_t slash = rest.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    // The split is at the first slash, so "o/r/issues" gives the repo "r/issues", which the
    // component check below refuses.
    std::string owner = rest.substr(0, slash);
    std::string repo = rest.substr(slash + 1);
    // The size test keeps a repo called just ".git" from being cut to nothing.
    if (repo.size() > 4 && repo.compare(repo.size() - 4, 4, ".git") == 0)
        repo.resize(repo.size() - 4);
    if (!isPlainComponent(owner) || !isPlainComponent(repo))
        return std::nullopt;
    return owner + "/" + repo;
}

std::string gitHubUrlOf(const std::string& repoFullName)
{
    return std::string(webPrefix) + repoFullName;
}

// The label cannot be turned back into a repository: "a/b-c" and "a-b/c" both give the scope
// "a-b-c".
std::string serviceLabel(const std::string& repoFullName, const std::string& runnerName)
{
    std::string scope = repoFullName;
    for (char& c : scope)
        if (c == '/')
            c = '-';
    return "actions.runner." + scope + "." + runnerName;
}

void writeRunnerFile(const fs::path& runnerRoot, const RunnerRegistration& registration)
{
    // ordered_json writes the keys in the order they are set here; plain json would sort them.
    nlohmann::ordered_json runner;
    runner["agentId"] = registration.agentId;
    runner["agentName"] = registration.agentName;
    runner["poolId"] = registration.poolId;
    runner["poolName"] = "Default";
    runner["serverUrl"] = "https://pipelines.actions.githubusercontent.com/sim" + std::to_string(registration.agentId);
    runner["gitHubUrl"] = registration.gitHubUrl;
    runner["workFolder"] = registration.workFolder;
    writeFileAtomically(runnerRoot / ".runner", std::string(byteOrderMark) + runner.dump(2));
}

// A missing file, broken JSON and a missing required key all end as none, so a caller cannot tell
// them apart. The pool name and server URL are not read back.
std::optional<RunnerRegistration> readRunnerFile(const fs::path& runnerRoot)
{
    std::error_code error;
    if (!fs::is_regular_file(runnerRoot / ".runner", error))
        return std::nullopt;
    try {
        std::string text = readTextFile(runnerRoot / ".runner");
        // The mark is optional: a file without it is parsed as it is.
        if (text.compare(0, byteOrderMark.size(), byteOrderMark) == 0)
            text.erase(0, byteOrderMark.size());
        auto json = nlohmann::json::parse(text);
        RunnerRegistration registration;
        registration.agentId = json.at("agentId").get<std::int64_t>();
        registration.agentName = json.at("agentName").get<std::string>();
        // The default covers only an absent key; a value of the wrong type still throws and makes
        // the whole result none.
        registration.poolId = json.value("poolId", std::int64_t{1});
        registration.gitHubUrl = json.at("gitHubUrl").get<std::string>();
        registration.workFolder = json.at("workFolder").get<std::string>();
        return registration;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeCredentialFiles(const fs::path& runnerRoot, std::int64_t agentId)
{
    nlohmann::ordered_json credentials;
    credentials["scheme"] = "OAuth";
    // The base keeps the last group of the id at twelve digits: agent 7 gives 100000000007. That
    // holds for agent ids from 0 to 899999999999.
    credentials["data"] = {{"clientId", "00000000-0000-4000-8000-" + std::to_string(100000000000 + agentId)},
                           {"authorizationUrl", "https://pipelines.actions.githubusercontent.com/sim/_apis/oauth2/token"},
                           {"requireFipsCryptography", "False"}};
    writeFileAtomically(runnerRoot / ".credentials", std::string(byteOrderMark) + credentials.dump(2), 0600);
    // Every inner pair starts with a string, so the library builds an object from the list and not
    // an array of arrays.
    nlohmann::ordered_json key = {{"d", "c2ltdWxhdGVk"}, {"dp", "c2ltdWxhdGVk"}, {"dq", "c2ltdWxhdGVk"},
                                  {"exponent", "AQAB"}, {"inverseQ", "c2ltdWxhdGVk"}, {"modulus", "c2ltdWxhdGVk"},
                                  {"p", "c2ltdWxhdGVk"}, {"q", "c2ltdWxhdGVk"}};
    writeFileAtomically(runnerRoot / ".credentials_rsaparams", std::string(byteOrderMark) + key.dump(2), 0600);
}

namespace {

// Deletes the group when any of `present` exists; whether it did.
bool removeGroup(const fs::path& runnerRoot, std::initializer_list<const char*> present,
                 std::initializer_list<const char*> group)
{
    std::error_code error;
    if (std::none_of(present.begin(), present.end(), [&](const char* name) { return fs::exists(runnerRoot / name, error); }))
        return false;
    // Removing a file that is not there is no error, so the group may be incomplete. The result
    // tells that the group was found, not that each file could be deleted.
    for (const char* name : group)
        fs::remove(runnerRoot / name, error);
    return true;
}

} // namespace

// A ".credentials_rsaparams" left alone does not count as credentials: it stays, and `credentials`
// is false.
LocalConfigurationRemoval removeLocalConfiguration(const fs::path& runnerRoot)
{
    LocalConfigurationRemoval removal;
    removal.credentials = removeGroup(runnerRoot, {".credentials", ".credentials_migrated"},
                                      {".credentials", ".credentials_migrated", ".credentials_rsaparams"});
    removal.settings = removeGroup(runnerRoot, {".runner", ".runner_migrated"}, {".runner", ".runner_migrated"});
    return removal;
}

// For /m/runner/bin.2/program the folder is "bin.2" and the result /m/runner. The kernel reports
// the resolved path, so a program started through a "bin" symlink shows up under the folder it
// points to, which is why both forms are accepted.
fs::path runnerRootOfCurrentProgram()
{
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw SimError("cannot read /proc/self/exe: " + error.message());
    fs::path bin = exe.parent_path();
    std::string name = bin.filename().string();
    // rfind with position 0 tests only the start, so "bin.2" passes and "binary" does not.
    if (name != "bin" && name.rfind("bin.", 0) != 0)
        throw SimError("not run from a runner's bin folder: " + exe.string());
    fs::path root = bin.parent_path();
    SandboxPaths::ofCurrentProgram().requireInside(root, "the runner folder");
    return root;
}

} // namespace corvane::sim
