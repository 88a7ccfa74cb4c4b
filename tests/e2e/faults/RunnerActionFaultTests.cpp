// What a clean, a removal and a reinstate say and leave behind when the runner's own programs,
// another process or the Trash get in the way, on a simulated machine: a service whose program
// exits at once after the clean's restart, a shell working in a dropped runner's folder, a Trash
// reached through a link, a registration GitHub refuses after the old one was dropped.

#include "FaultSeams.h"
#include "GitHubStore.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <ostream>

extern char** environ;

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using Banner = PopoverViewModel::ResultBanner;

std::function<bool(const CommandSpec&)> runOf(const std::string& program, const std::string& firstArgument)
{
    return [=](const CommandSpec& spec) {
        return spec.executableURL.filename() == program && !spec.arguments.empty() && spec.arguments.front() == firstArgument;
    };
}

// A process working in a folder, as a terminal left open there would; ended when it goes.
class ProcessWorkingIn {
public:
    explicit ProcessWorkingIn(const fs::path& folder)
    {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        char program[] = "/bin/sleep";
        char seconds[] = "600";
        char* argv[] = {program, seconds, nullptr};
        if (::posix_spawn(&pid_, program, &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~ProcessWorkingIn()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// The service's program is replaced while the runner is stopped, by one that exits at once: the
// restart succeeds as a command, but the runner never comes back.
TEST(RunnerActionFaults, ACleanWhoseRunnerDoesNotComeBackSaysSo)
{
    FaultSeams seams;
    CoordinatorOnMachine m("idle", seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isIdle(); })) << m.describe();
    const fs::path program = m.sandbox().runnerFolder("mac-1") / "runsvc.sh";
    seams.commands().addHook({runOf("launchctl", "bootout"), nullptr, [program](const CommandResult*) {
                                  std::ofstream(program, std::ios::trunc) << "#!/bin/sh\nexit 1\n";
                              }});

    m.run(vm.clean({m.snapshot("mac-1")}, {CleanupSection::checkouts}));

    ASSERT_TRUE(vm.resultBanner());
    EXPECT_TRUE(vm.resultBanner()->isError);
    EXPECT_TRUE(vm.resultBanner()->message.starts_with("Cleaned ")) << vm.resultBanner()->message;
    EXPECT_TRUE(vm.resultBanner()->message.ends_with(", but failed to restart: mac-1.")) << vm.resultBanner()->message;
    m.expectSecretsKept();
}

// What stands in the removal's way; it stands there while it lives.
using Obstacle = std::function<std::shared_ptr<void>(sim::Sandbox&, const RunnerSnapshot&)>;

struct ObstacleRow {
    const char* name;
    Obstacle obstacle;
    std::string why;
};

void PrintTo(const ObstacleRow& row, std::ostream* out) { *out << row.name; }

class RemovalObstacle : public ::testing::TestWithParam<ObstacleRow> {};

// Refused before the service is touched: its plist, its script and the folder stay.
TEST_P(RemovalObstacle, RefusesTheRemovalBeforeItsServiceIsTouched)
{
    CoordinatorOnMachine m("dropped");
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1; })) << m.describe();
    const RunnerSnapshot runner = m.snapshot("mac-1");
    const fs::path plist = m.sandbox().paths().launchAgents() / (*runner.launchAgentLabel + ".plist");
    const std::shared_ptr<void> obstacle = GetParam().obstacle(m.sandbox(), runner);
    ASSERT_NE(obstacle, nullptr);
    const std::size_t commandsBefore = m.commands().size();

    m.run(vm.remove(runner));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Could not remove mac-1: " + GetParam().why + ".", true}));
    // Nothing ran but the question whether GitHub still has the runner.
    ASSERT_EQ(m.commands().size(), commandsBefore + 1);
    EXPECT_TRUE(m.commands().back().arguments.back().starts_with("repos/octo-org/build-tools/actions/runners/"))
        << m.commands().back().arguments.back();
    EXPECT_TRUE(fs::exists(plist));
    EXPECT_TRUE(fs::exists(runner.rootURL / ".service"));
    EXPECT_TRUE(fs::exists(runner.rootURL / ".runner"));
    m.expectSecretsKept();
}

// A terminal left open in the runner's work folder.
std::shared_ptr<void> shellInTheFolder(sim::Sandbox&, const RunnerSnapshot& runner)
{
    auto shell = std::make_shared<ProcessWorkingIn>(runner.rootURL / "_work");
    return shell->started() ? shell : nullptr;
}

// The Trash's files folder is a link to a folder elsewhere on the same disk.
std::shared_ptr<void> trashFilesLinkedAway(sim::Sandbox& sandbox, const RunnerSnapshot&)
{
    const fs::path trash = sandbox.paths().dataHome() / "Trash";
    const fs::path elsewhere = sandbox.paths().home() / "elsewhere";
    fs::create_directories(trash);
    fs::create_directories(elsewhere);
    fs::remove_all(trash / "files");
    fs::create_directory_symlink(elsewhere, trash / "files");
    return std::make_shared<fs::path>(elsewhere);
}

INSTANTIATE_TEST_SUITE_P(
    All, RemovalObstacle,
    ::testing::Values(ObstacleRow{"aShellInTheFolder", shellInTheFolder, "a process works in its folder or runs from it"},
                      ObstacleRow{"trashFilesLinkedAway", trashFilesLinkedAway,
                                  "a symbolic link lies on the way to the Trash"}),
    [](const ::testing::TestParamInfo<ObstacleRow>& row) { return std::string(row.param.name); });

ino_t inodeOf(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// The old registration was dropped (the runner's own "config.sh remove --local" deletes its
// files), then GitHub refuses the new one: the files are back, the very same files, and the
// runner can be reinstated again.
TEST(RunnerActionFaults, AReinstateWhoseRegistrationFailsKeepsTheRegistrationFiles)
{
    FaultSeams seams;
    CoordinatorOnMachine m("dropped", seams.options());
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1; })) << m.describe();
    const RunnerSnapshot runner = m.snapshot("mac-1");
    const std::vector<std::string> names = {".runner", ".credentials", ".credentials_rsaparams"};
    std::vector<ino_t> before;
    for (const std::string& name : names)
        before.push_back(inodeOf(runner.rootURL / name));
    ASSERT_TRUE(std::find(before.begin(), before.end(), ino_t{0}) == before.end());
    sim::GitHubStore store(m.sandbox().paths());
    seams.commands().addHook({runOf("config.sh", "--unattended"),
                              [store]() mutable {
                                  store.update([](nlohmann::json& state) {
                                      for (auto& token : state["tokens"])
                                          token["used"] = true;
                                  });
                              },
                              nullptr});
    vm.beginReinstate(runner);

    m.run(vm.reinstate(runner));

    EXPECT_EQ(vm.resultBanner(), (Banner{"config.sh failed while reinstating mac-1.", true}));
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(inodeOf(runner.rootURL / names[i]), before[i]) << names[i];
        EXPECT_FALSE(fs::exists(runner.rootURL / (names[i] + ".set-aside"))) << names[i];
    }
    // Still a configured runner, the same one.
    m.fullRefresh();
    EXPECT_EQ(m.snapshot("mac-1").issue, std::nullopt);
    EXPECT_EQ(m.snapshot("mac-1").id, runner.id);
    m.expectSecretsKept();
}

} // namespace
} // namespace corvane::e2e
