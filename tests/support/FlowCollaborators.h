#pragma once

#include "InMemoryMachine.h"
#include "common/Date.h"
#include "model/CoordinatorCollaborators.h"
#include "model/CoordinatorTypes.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::coordinator {
// Readable test failures.
inline void PrintTo(const ResultBanner& banner, std::ostream* stream)
{
    *stream << (banner.isError ? "error: \"" : "\"") << banner.message << "\"";
}
} // namespace corvane::coordinator

namespace corvane::testing {

using Arguments = std::vector<std::string>;
using Banner = coordinator::ResultBanner;

inline const std::string home = "/Users/me";
inline const std::string launchAgents = "/Users/me/Library/LaunchAgents";
inline constexpr std::uint32_t userID = 501;

// One configured runner folder of the in-memory machine.
struct RunnerSpec {
    std::string name;
    std::int64_t agentID = 1;
    std::string repo = "octo/app"; // owner/repository (host/owner/repository off github.com); empty: an organisation runner
    bool withLaunchAgent = true;
    std::string workFolder = "_work";
};

// The in-memory machine of user 501 (home /Users/me, with a launch-agents folder) and the
// collaborators over it that a coordinator or one of its flows works through: files, processes, a
// scripted launchctl and gh, the real guards, a manual clock, and sleeps that return at once.
// Commands the script does not name exit 0 with no output. The collaborators read the fields
// below at every use, so the machine must outlive them.
class FlowCollaborators : public InMemoryMachine {
public:
    FlowCollaborators();
    FlowCollaborators(const FlowCollaborators&) = delete;
    FlowCollaborators& operator=(const FlowCollaborators&) = delete;

    // As a coordinator takes them: what it fills in itself (the service manager) is left empty.
    // Without the launch-agents folder to discover, discovery finds no agents; plists are still
    // looked up in home/Library/LaunchAgents.
    CoordinatorCollaborators build(bool withLaunchAgentsDirectory = true);
    // As a flow takes them: complete, with the defaults a coordinator would fill in.
    std::shared_ptr<const CoordinatorCollaborators> completed();

    // Lays out a runner folder under ~/runners with ".runner" and, if asked, its launch agent.
    std::string addRunner(const RunnerSpec& spec);
    static std::string rootOf(const std::string& name) { return home + "/runners/" + name; }
    static std::string labelOf(const RunnerSpec& spec);
    static std::string plistOf(const RunnerSpec& spec) { return launchAgents + "/" + labelOf(spec) + ".plist"; }
    // The launchctl command lines of a runner's service.
    static std::vector<std::string> stopArguments(const RunnerSpec& spec);
    static std::vector<std::string> startArguments(const RunnerSpec& spec);
    static RepoSlug slugOf(const std::string& fullName);

    // The listener and worker processes of a runner folder.
    static ProcessInfoSnapshot listener(const std::string& name, std::int32_t pid, std::int32_t ppid = 1);
    ProcessInfoSnapshot worker(const std::string& name, std::int32_t pid, std::int32_t ppid, double cpuSeconds = 0) const;

    // launchctl print answers for a runner's service.
    void answerLaunchd(const RunnerSpec& spec, std::optional<std::int32_t> pid, std::int64_t runs, int lastExit);
    // GitHub lists these runners of the repository.
    void listOnGitHub(const std::string& repo, std::vector<GitHubRunner> runners);
    static GitHubRunner gitHubRunner(const RunnerSpec& spec, std::vector<std::string> labels = {"self-hosted"},
                                     bool busy = false);

    void advance(double seconds);

    std::vector<std::filesystem::path> addedRoots;
    double stuckThresholdHours = 2;
    Date clock = dateFromSecondsSince1970(1'750'000'000);
    std::shared_ptr<int> pauses = std::make_shared<int>(0); // sleeps asked for
    // Each sleep asked for moves the clock on by its length.
    bool sleepAdvancesClock = false;
    // Called with every command before the script answers it: a stand-in for what the command
    // does to the machine (a bootout ends the runner's processes, say).
    std::function<void(const CommandSpec&)> onCommand;
};

} // namespace corvane::testing
