// The scenario builder: every scenario lays out without starting anything, a folder that is not
// empty is refused, and the small scenarios give what their names promise.

#include "E2eSupport.h"
#include "JsonFile.h"
#include "ServiceDefinition.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace corvane::e2e {
namespace {

// Building must leave a folder it refuses exactly as it was: still one entry, with its contents
// unchanged.
TEST(ScenarioBuilder, RefusesAFolderThatIsNotEmpty)
{
    ScratchFolder folder;
    sim::writeFileAtomically(folder.path() / "keep.txt", "mine");
    EXPECT_THROW(sim::Sandbox::build(folder.path(), sim::scenarioNamed("idle"), simProgram()), sim::SimError);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(sim::readTextFile(folder.path() / "keep.txt"), "mine");
    // The second refusal is for a path that is not a folder at all but a regular file.
    sim::writeFileAtomically(folder.path() / "file", "x");
    EXPECT_THROW(sim::Sandbox::build(folder.path() / "file", sim::scenarioNamed("idle"), simProgram()), sim::SimError);
}

// Covers each scenario name except the demo. A laid out machine has its GitHub state file and each
// runner's real folder, but no process until it is booted.
TEST(ScenarioBuilder, LaysOutEveryScenarioWithoutStartingAnything)
{
    for (const std::string& name : sim::scenarioNames()) {
        if (name == "demo")
            continue; // built by its own suites
        SCOPED_TRACE(name);
        ScenarioMachine machine(name);
        EXPECT_TRUE(machine->processes().empty());
        EXPECT_TRUE(fs::is_regular_file(machine->paths().githubState()));
        for (const auto& [runner, record] : machine->marker()["runners"].items())
            EXPECT_TRUE(fs::exists(record["realRoot"].get<std::string>())) << runner;
    }
}

// The service definition keeps the path through the link, while the running program is reported
// under the resolved path. Code that compares the two has to resolve the link first.
TEST(ScenarioBuilder, ARunnerUnderASymbolicLinkIsNamedByTheLink)
{
    ScenarioMachine machine("symlinked-runner");
    fs::path link = machine->runnerFolder("mac-1");
    ASSERT_TRUE(fs::is_symlink(link));
    sim::ServiceDefinition definition = sim::readServiceDefinition(machine->paths().launchAgents() / (machine->serviceLabel("mac-1") + ".plist"));
    EXPECT_EQ(definition.workingDirectory, link);
    machine->boot();
    std::vector<pid_t> listeners;
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return !(listeners = processesRunning(link / "bin" / "Runner.Listener")).empty(); }));
    EXPECT_EQ(sim::executableOf(listeners.front()), realPath(link) / "bin" / "Runner.Listener");
}

// The path and the contents of `.runner` are the same after the swap, so only the inode number
// shows that another folder now stands there.
TEST(ScenarioBuilder, ASwappedFolderKeepsThePathButNotTheIdentity)
{
    ScenarioMachine machine("swapped-folder");
    fs::path root = machine->runnerFolder("mac-1");
    struct stat before {}, after {};
    ASSERT_EQ(::stat(root.c_str(), &before), 0);
    std::string runnerFile = sim::readTextFile(root / ".runner");
    machine->swapFolder("mac-1");
    ASSERT_EQ(::stat(root.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(sim::readTextFile(root / ".runner"), runnerFile);
}

TEST(ScenarioBuilder, AListenerOfAnotherUser)
{
    // Starting a process under another uid needs root, and the account must exist for its uid to
    // be compared.
    passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "only root can start a process as another user";
    ScenarioMachine machine("other-user-listener");
    machine->boot();
    fs::path listener = machine->runnerFolder("mac-1") / "bin" / "Runner.Listener";
    std::vector<pid_t> listeners;
    ASSERT_TRUE(sim::pollUntil(patience, [&] { return !(listeners = processesRunning(listener)).empty(); }));
    EXPECT_EQ(sim::ownerOf(listeners.front()), nobody->pw_uid);
    machine->shutdown();
    // Shutdown has to end the other user's listener too, not just the processes of the user who
    // runs the test.
    EXPECT_TRUE(processesRunning(listener).empty());
}

TEST(ScenarioBuilder, AFolderTheUserMayNotList)
{
    ScenarioMachine machine("needs-access");
    fs::path root = machine->runnerFolder("mac-1");
    struct stat info {};
    ASSERT_EQ(::stat(root.c_str(), &info), 0);
    // The mask keeps the permission bits together with setuid, setgid and sticky, and all of them
    // must be zero. `stat` still works, because it needs access to the parent folders only.
    EXPECT_EQ(info.st_mode & 07777, 0u);
    // The skip comes after the mode check, so root still verifies the layout. The permission bits
    // do not stop root from listing, so the rest would fail there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root lists any folder";
    EXPECT_EQ(::opendir(root.c_str()), nullptr);
    EXPECT_EQ(errno, EACCES);
}

} // namespace
} // namespace corvane::e2e
