/*
 * Runs runner discovery against real folders, links and permissions in a temporary folder instead
 * of an in-memory file system. The fixture lays out the folders and launch agents, then a child
 * process without root rights runs the discovery and prints its result as text. The parent builds
 * the expected text with the same formatter, so the two sides can differ in data but not in
 * layout. Identities are read from disk by the parent, since device and inode numbers change from
 * run to run.
 */
#include "discovery/RunnerDiscovery.h"
#include "filesystem/SystemFileSystemReader.h"

#include "FixedProcessTable.h"
#include "PlistBytes.h"
#include "TemporaryFolder.h"
#include "UnprivilegedChild.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

const std::string runnerFile =
    R"({"agentId":3,"agentName":"mac-mini","gitHubUrl":"https://github.com/octo-org/build-tools","workFolder":"_work"})";

// Uses lstat, so a link would give its own identity and not its target's; callers pass the real
// folder. It also works for the folder with mode 0, because reading a folder's status needs search
// permission on its parent only. A failed call is reported with the path, and the test goes on.
std::string identityText(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return FileIdentity{static_cast<std::int64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}.text();
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. A value outside the enumeration falls through to "?".
const char* issueName(const std::optional<DiscoveryIssue>& issue)
{
    if (!issue)
        return "none";
    switch (*issue) {
    case DiscoveryIssue::folderMissing: return "folderMissing";
    case DiscoveryIssue::notConfigured: return "notConfigured";
    case DiscoveryIssue::notManageable: return "notManageable";
    case DiscoveryIssue::needsAccess: return "needsAccess";
    }
    return "?";
}

// One line per runner, so a child process can hand its result back as text.
std::string described(const std::vector<DiscoveredRunner>& runners)
{
    std::ostringstream out;
    for (const auto& runner : runners) {
        // Absent services and configs print as "-", which line() takes back as its mark for
        // "absent". Only the fields printed here are compared by the on-disk test.
        out << runner.rootURL.native() << " id=" << runner.id << " agent=" << (runner.service ? runner.service->label : "-")
            << " added=" << runner.isUserAdded << " issue=" << issueName(runner.issue)
            << " config=" << (runner.config ? runner.config->agentName : "-") << "\n";
    }
    return out.str();
}

// Builds one expected line by filling a runner and passing it through described(). Identity stays
// empty and most config and service fields are blank because described() does not print them. An
// agent or config of "-" becomes nullopt; any other text becomes the label or the agent name.
std::string line(const fs::path& root, const std::string& id, const std::string& agent, bool added,
                 std::optional<DiscoveryIssue> issue, const std::string& config)
{
    return described({DiscoveredRunner{id, RunnerProviderKind::githubActions, root, std::nullopt,
                                       config == "-" ? std::nullopt
                                                     : std::optional(RunnerConfig{0, config, {}, {}, "", ""}),
                                       agent == "-" ? std::nullopt : std::optional(ServiceDefinition{agent, "", {}, {}, ServiceScope::launchAgent, std::nullopt}),
                                       added, issue, root}});
}

// Runner folders as the runner's scripts leave them, found through a launch agent in each format,
// a listener, a folder link and the user's list, with one folder nobody but its owner may list.
class DiscoveryOnDisk : public ::testing::Test {
protected:
    DiscoveryOnDisk()
    {
        for (const char* runner : {"runners/ci", "runners/second"}) {
            const std::string root(runner);
            folder.writeFile(root + "/.runner", runnerFile);
            folder.writeFile(root + "/.credentials", "secret");
            folder.writeFile(root + "/bin.2.311.0/Runner.Listener", "listener");
            // The versioned folder holds the listener and bin is a relative link to it, so the
            // same program can be reached by two paths.
            folder.makeLink(root + "/bin", "bin.2.311.0");
            folder.makeFolder(root + "/_work/build-tools/build-tools");
            folder.writeFile(root + "/_diag/Runner_20240101-000000-utc.log", "log");
        }
        // This file exists but does not parse, so the folder must come out as notConfigured and
        // not as missing.
        folder.writeFile("runners/broken/.runner", "{not json");
        // Valid, but past the cap: it is not read on.
        folder.writeFile("runners/huge/.runner", runnerFile + std::string(RunnerConfig::maxFileBytes, ' '));
        folder.makeFolder("runners/unconfigured/_work");
        // The file has to be written before the folder's mode is set to 0 at the end of the
        // constructor; after that, a user other than root could no longer create anything inside.
        folder.writeFile("runners/locked/.runner", runnerFile);
        // Gives every runner folder a second path: alias/second and runners/second are one folder
        // with one identity.
        folder.makeLink("alias", "runners");
        // The ci agent is written as XML and the second one as binary, so both formats are read
        // from disk in one run.
        folder.writeFile(agentsPath + "/actions.runner.octo-org-build-tools.ci.plist",
                         testing::runnerAgentPlist("actions.runner.octo-org-build-tools.ci", runners("ci")).xml());
        folder.writeFile(agentsPath + "/actions.runner.octo-org-build-tools.second.plist",
                         testing::runnerAgentPlist("actions.runner.octo-org-build-tools.second", runners("second")).binary());
        // Lies in the same folder but lacks the runner prefix in its name, and no line is expected
        // for it.
        folder.writeFile(agentsPath + "/com.example.other.plist", "<plist/>");
        ::chmod(runners("locked").c_str(), 0);
    }

    std::string runners(const std::string& name) const { return (folder.path() / "runners" / name).native(); }

    TemporaryFolder folder;
    const std::string agentsPath = "home/Library/LaunchAgents";
};

TEST_F(DiscoveryOnDisk, FindsEveryRunnerWithItsIssue)
{
    // Root can list a folder whatever its mode, so the locked folder would not be refused. When
    // the tests run as root, the process table is therefore given the unprivileged user's id,
    // which makes the listener below belong to the user discovery runs for.
    const uid_t user = ::geteuid() == 0 ? testing::unprivilegedUserID : ::geteuid();
    // The listener runs from the ci folder that a launch agent also names, so it must join that
    // runner and not add a line.
    testing::FixedProcessTable processTable(
        user, {ProcessInfoSnapshot{4242, 1, user, {}, 0, 0, runners("ci") + "/bin.2.311.0/Runner.Listener", {}}});
    const fs::path agentsFolder = folder.path() / agentsPath;
    // The first path reaches the second runner through the link, and "broken/." needs its trailing
    // dot removed. The last one, "gone", is never created.
    const std::vector<fs::path> userAdded = {
        folder.path() / "alias/second", folder.path() / "runners/broken/.", folder.path() / "runners/huge", folder.path() / "runners/unconfigured",
        folder.path() / "runners/locked", folder.path() / "runners/gone"};

    auto outcome = testing::runAsUnprivilegedUser([&] {
        SystemFileSystemReader fileReader;
        return described(RunnerDiscovery(fileReader, processTable).discover(agentsFolder, userAdded));
    });

    // Stops here if the child failed, since comparing partial output would only hide the cause.
    ASSERT_TRUE(outcome.exitedCleanly) << outcome.output;
    // Launch agents come first, then user-added folders in the order given. The second runner
    // keeps the path its agent named, although the user added it through alias, and only its added
    // flag changes. The locked folder still has an identity while its contents are refused, hence
    // needsAccess. "gone" has no identity, so its path serves as the id.
    EXPECT_EQ(outcome.output,
              line(runners("ci"), identityText(runners("ci")), "actions.runner.octo-org-build-tools.ci", false, std::nullopt, "mac-mini")
                  + line(runners("second"), identityText(runners("second")), "actions.runner.octo-org-build-tools.second", true,
                         std::nullopt, "mac-mini")
                  + line(runners("broken"), identityText(runners("broken")), "-", true, DiscoveryIssue::notConfigured, "-")
                  + line(runners("huge"), identityText(runners("huge")), "-", true, DiscoveryIssue::notConfigured, "-")
                  + line(runners("unconfigured"), identityText(runners("unconfigured")), "-", true, DiscoveryIssue::notConfigured, "-")
                  + line(runners("locked"), identityText(runners("locked")), "-", true, DiscoveryIssue::needsAccess, "-")
                  + line(runners("gone"), runners("gone"), "-", true, DiscoveryIssue::folderMissing, "-"));
}

} // namespace
} // namespace corvane
