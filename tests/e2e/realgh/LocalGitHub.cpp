/*
 * Runs a Python server as a child process and prepares the environment that leads gh to it. The
 * two sides talk through files in one temporary folder: the server reports its port there, and
 * serve() puts the fixture there. Construction returns only once the port is known, so
 * ghEnvironment() can build the proxy address from it. ScopedEnvironment then applies that map to
 * the test process, and the record helpers build fixture data.
 */
#include "LocalGitHub.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace corvane::realgh {
namespace {

namespace fs = std::filesystem;

// Long enough for the slowest suite on a loaded machine; the test ends it far sooner.
constexpr int serverLifetimeSeconds = 900;
// A bound for the server's start (it makes its certificates first), not a speed goal.
constexpr auto startPatience = std::chrono::seconds(60);

// Starts the program without waiting for it; the caller owns the pid and has to reap it.
// posix_spawn does not search PATH, so the first argument must be a path.
pid_t spawn(const std::vector<std::string>& arguments)
{
    // The pointers refer to the strings in `arguments`, which outlive the call. The list must end
    // with a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + arguments[0]);
    return pid;
}

std::optional<int> readPort(const fs::path& file)
{
    std::ifstream in(file);
    int port = 0;
    // A file that is absent, empty or not yet a positive number gives nullopt, and the caller
    // polls again.
    if (in >> port && port > 0)
        return port;
    return std::nullopt;
}

// SIGKILL cannot be caught or ignored, so the wait that follows does not hang on a server that
// refuses to stop. The wait also keeps the child from staying a zombie.
void end(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace

LocalGitHub::LocalGitHub()
{
    pid_ = spawn({CORVANE_PYTHON3, CORVANE_LOCAL_GITHUB, "--folder", folder().string(), "--lifetime",
                  std::to_string(serverLifetimeSeconds)});
    // The steady clock keeps the deadline right even if the system time is changed meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + startPatience;
    while (true) {
        if (auto port = readPort(folder() / "port")) {
            port_ = *port;
            break;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > deadline) {
            end(pid_);
            throw std::runtime_error("the local GitHub did not start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fs::create_directories(folder() / "gh-config");
    // gh knows an Enterprise host only from its hosts file; the token comes from GH_ENTERPRISE_TOKEN.
    folder_.writeFile("gh-config/hosts.yml", enterpriseHost + ":\n    user: octo-ghe\n    git_protocol: https\n");
}

LocalGitHub::~LocalGitHub()
{
    end(pid_);
}

void LocalGitHub::serve(const nlohmann::json& fixture) const
{
    const fs::path file = folder() / "fixture.json";
    {
        // The inner block closes, and so flushes, the stream before the rename. The rename
        // replaces the old fixture in one step, so a request sees either the old answers or the
        // new ones, never half a file.
        std::ofstream out(file.string() + ".new");
        out << fixture.dump();
    }
    fs::rename(file.string() + ".new", file);
}

std::map<std::string, std::optional<std::string>> LocalGitHub::ghEnvironment() const
{
    std::map<std::string, std::optional<std::string>> environment = {
        {"HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(port_)},
        {"SSL_CERT_FILE", (folder() / "ca.pem").string()},
        {"GH_TOKEN", gitHubToken},
        {"GH_ENTERPRISE_TOKEN", enterpriseToken},
        {"GH_CONFIG_DIR", (folder() / "gh-config").string()},
        {"XDG_CONFIG_HOME", (folder() / "xdg-config").string()},
        {"XDG_STATE_HOME", (folder() / "xdg-state").string()},
        {"XDG_CACHE_HOME", (folder() / "xdg-cache").string()},
        {"XDG_DATA_HOME", (folder() / "xdg-data").string()},
        {"GH_NO_UPDATE_NOTIFIER", "1"},
        {"GH_PROMPT_DISABLED", "1"},
    };
    // Nothing may send gh past the proxy, to another CA, another host or another account.
    for (const char* name : {"https_proxy", "HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy",
                             "SSL_CERT_DIR", "GH_HOST", "GITHUB_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "GH_DEBUG", "GH_REPO"})
        environment[name] = std::nullopt;
    return environment;
}

ScopedEnvironment::ScopedEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    for (const auto& [name, value] : changes) {
        const char* old = std::getenv(name.c_str());
        // Copied into a string at once, because the setenv that follows may invalidate the pointer
        // from getenv. A variable that was not set is remembered as nullopt, so that the
        // destructor removes it again.
        previous_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        set(name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : previous_)
        set(name, value);
}

void ScopedEnvironment::set(const std::string& name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

nlohmann::json runnerRecord(std::int64_t id, const std::string& name, bool online)
{
    return {{"id", id},
            {"name", name},
            {"os", "Linux"},
            {"status", online ? "online" : "offline"},
            {"busy", false},
            {"labels", {{{"id", 1}, {"name", "self-hosted"}, {"type", "read-only"}}, {{"id", 2}, {"name", "Linux"}, {"type", "read-only"}}}}};
}

// Ids count up from `firstID`, but names always start at "fleet-0": 31 runners from 500 on have
// the ids 500 to 530 and the names "fleet-0" to "fleet-30".
nlohmann::json runnerRecords(std::size_t count, std::int64_t firstID)
{
    nlohmann::json runners = nlohmann::json::array();
    for (std::size_t index = 0; index < count; ++index)
        runners.push_back(runnerRecord(firstID + std::int64_t(index), "fleet-" + std::to_string(index)));
    return runners;
}

} // namespace corvane::realgh
