// The private systemd the Linux end-to-end tests run on: it must know only the sandbox's units,
// leave the host's files, kernel settings and cgroups alone, and end with everything it started.

#include "Cgroups.h"
#include "JsonFile.h"
#include "SystemdMachine.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace corvane;
using namespace corvane::e2e;

namespace {

sim::ScenarioSpec noRunners()
{
    return {"no-runners", "a systemd machine without runners", {}, {}, true, std::nullopt, sim::ServiceManager::systemd};
}

// Returns what follows the key on the first line that starts with it, so the key must include its
// separator, as in the colon and tab after CapBnd. A process that has gone or a key that is not
// there gives an empty string.
std::string procField(pid_t pid, const std::string& file, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0)
            return line.substr(key.size());
    return {};
}

// Each unit has a cgroup of its own below the machine's, so the whole tree is walked and the pids
// of each cgroup.procs are gathered. The error code ends the walk quietly when a cgroup vanishes
// under it, where the throwing form would abort the test.
std::vector<pid_t> processesIn(const fs::path& cgroup)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(cgroup, error); !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (entry->path().filename() == "cgroup.procs") {
            std::ifstream procs(entry->path());
            for (pid_t pid; procs >> pid;)
                found.push_back(pid);
        }
    return found;
}

void writeSleeperUnit(sim::Sandbox& sandbox)
{
    // The unit has no Install section, so it can be started but not enabled. The manager learns of
    // it only at the next daemon-reload.
    sim::writeFileAtomically(sandbox.paths().systemdUnits() / "sleeper.service",
                             "[Unit]\nDescription=sleeps\n\n[Service]\nExecStart=/bin/sleep 3600\n");
}

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void startSleeper(SystemdMachine& machine)
{
    writeSleeperUnit(machine.sandbox());
    ASSERT_EQ(machine.systemctl({"daemon-reload"}).exitCode, 0);
    ASSERT_EQ(machine.systemctl({"start", "sleeper.service"}).exitCode, 0);
}

} // namespace

TEST(PrivateSystemd, KnowsOnlyTheSandboxUnitsAndTheHarnessTargets)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(noRunners());
    writeSleeperUnit(machine.sandbox());
    ASSERT_EQ(machine.systemctl({"daemon-reload"}).exitCode, 0);

    fs::path base = machine.sandbox().paths().systemdHarness() / "base";
    // Just two folders are searched, the sandbox's units and the harness's own, so units installed
    // on the host under /usr/lib/systemd are not found.
    EXPECT_EQ(machine.systemctl({"show", "-p", "UnitPath", "--value"}).out, "/etc/systemd/system " + base.string() + "\n");
    ToolRun files = machine.systemctl({"list-unit-files", "--no-legend", "--plain"});
    std::set<std::string> names;
    std::istringstream lines(files.out);
    // The first word of each line is the unit's name; getline then drops the rest, which holds its
    // state.
    for (std::string name, rest; lines >> name && std::getline(lines, rest);)
        names.insert(name);
    std::set<std::string> expected = {"sleeper.service", "dbus.service", "dbus.socket", "polkit.service", "corvane-sandbox.target",
                                      "corvane-user-manager.service", "sysinit.target", "basic.target", "multi-user.target",
                                      "network-online.target", "shutdown.target"};
    // The sets must be equal, so one extra unit leaking in from the host fails as surely as a
    // missing one.
    EXPECT_EQ(names, expected) << files.out;
    EXPECT_EQ(machine.run({"ls", "/etc/systemd/system"}).out, "sleeper.service\n");
    EXPECT_EQ(machine.systemctl({"--user", "show", "-p", "UnitPath", "--value"}).out,
              machine.sandbox().paths().userUnits().string() + " " + (base / "user").string() + "\n");
}

TEST(PrivateSystemd, IsAContainerThatCannotTouchTheHostsSettings)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(noRunners());
    pid_t manager = machine.systemd().managerPid();

    EXPECT_EQ(machine.run({"systemd-detect-virt", "--container"}).out, "container-other\n");
    // The field is a hexadecimal mask with one bit per capability. CAP_SYS_MODULE is number 16,
    // hence the test of 1 << 16; what is not in the bounding set cannot be gained by a process
    // started later.
    unsigned long long bounding = std::stoull(procField(manager, "status", "CapBnd:\t"), nullptr, 16);
    EXPECT_EQ(bounding & (1ULL << 16), 0U) << "CAP_SYS_MODULE is still in the manager's bounding set";
    // The redirection opens the file for writing without sending it anything. The command runs as
    // root, so file permissions would not stop it, and the message checked below shows that the
    // mount does.
    for (const char* file : {"/etc/corvane-probe", "/proc/sys/kernel/domainname", "/sys/kernel/uevent_helper"}) {
        ToolRun write = machine.run({"sh", "-c", std::string(": > ") + file});
        EXPECT_NE(write.exitCode, 0) << file << " is writable inside";
        EXPECT_NE(write.err.find("Read-only file system"), std::string::npos) << write.err;
    }
    fs::path cgroup = machine.systemd().cgroup();
    // The machine's cgroup lies directly below the test's own, so it stays within what the test
    // process was given.
    EXPECT_EQ(cgroup.parent_path(), *sim::ownCgroup2Folder());
    std::ifstream scope(cgroup / "init.scope" / "cgroup.procs");
    pid_t first = 0;
    // Both pids are numbered as the host sees them, since managerPid and the cgroup file are read
    // from outside the machine.
    EXPECT_TRUE(scope >> first && first == manager) << "the manager is not in its own cgroup's init.scope";
}

TEST(PrivateSystemd, OtherUsersReadItsStateButArePromptedByPolkitToChangeIt)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(noRunners());
    ASSERT_NO_FATAL_FAILURE(startSleeper(machine));

    EXPECT_EQ(machine.systemctl({"show", "sleeper.service", "-p", "ActiveState", "--value"}, nobody).out, "active\n");
    ToolRun stop = machine.systemctl({"stop", "sleeper.service"}, nobody);
    EXPECT_NE(stop.exitCode, 0);
    // Only the first line is compared, as systemctl may add hints after it. Without a line break
    // find gives npos and the whole text is taken.
    EXPECT_EQ(stop.err.substr(0, stop.err.find('\n')), "Failed to stop sleeper.service: Interactive authentication required.");
    EXPECT_EQ(machine.show("sleeper.service", {"ActiveState"})["ActiveState"], "active");
}

TEST(PrivateSystemd, ShutdownEndsEveryProcessInsideAndRemovesItsCgroup)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(noRunners());
    ASSERT_NO_FATAL_FAILURE(startSleeper(machine));
    // The path and the pids have to be noted before the shutdown, since afterwards there is no
    // cgroup left to list them from.
    fs::path cgroup = machine.systemd().cgroup();
    std::vector<pid_t> inside = processesIn(cgroup);
    ASSERT_GE(inside.size(), 2U); // the manager and the sleeper

    machine.systemd().shutdown();

    for (pid_t pid : inside)
        EXPECT_FALSE(sim::isAliveNotZombie(pid)) << pid;
    EXPECT_FALSE(fs::exists(cgroup));
}

TEST(PrivateSystemd, EndsWhenTheProcessThatBootedItIsKilled)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    ScratchFolder folder;
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t booter = ::fork();
    // The child boots the machine, reports the manager's pid through the pipe and then sleeps
    // until it is killed. It must not return, or a second copy of the test program would go on
    // running the tests.
    if (booter == 0) {
        auto systemd = sim::PrivateSystemd::boot(simProgram(), {folder.path() / "harness", folder.path() / "units", false});
        pid_t manager = systemd.managerPid();
        (void)!::write(report[1], &manager, sizeof manager);
        ::pause();
        ::_exit(0);
    }
    ::close(report[1]);
    pid_t manager = 0;
    // The read blocks until the child has booted its machine. The parent has closed its own
    // writing end, so a child that dies early ends the read with 0 bytes instead of leaving it
    // waiting.
    ASSERT_EQ(::read(report[0], &manager, sizeof manager), static_cast<ssize_t>(sizeof manager));
    // The harness file holds the cgroup's path and a line break, which is cut off on the next
    // line.
    fs::path cgroup = sim::readTextFile(folder.path() / "harness" / "cgroup");
    cgroup = cgroup.string().substr(0, cgroup.string().find('\n'));

    ::kill(booter, SIGKILL);
    ::waitpid(booter, nullptr, 0);

    // SIGKILL leaves the booter no chance to clean up, so the machine has to end by itself. It
    // does so some time after the kill, hence the polling.
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return !sim::isAliveNotZombie(manager); }));
    EXPECT_TRUE(sim::pollUntil(patience, [&] { return !fs::exists(cgroup); })) << cgroup;
}

TEST(PrivateSystemd, RunsTheCallingTestAgainInsideTheMachine)
{
    // The same test runs twice: outside it boots a machine and starts itself again, and inside it
    // takes this branch. The branch must come first and return, or the inner run would try to boot
    // another machine.
    if (auto inside = insideSystemdMachine()) {
        EXPECT_EQ(sim::readTextFile("/proc/1/comm"), "systemd\n");
        EXPECT_TRUE(fs::is_directory("/run/systemd/system"));
        EXPECT_EQ(fs::path(std::getenv("HOME")), inside->paths().home());
        EXPECT_EQ(std::getenv("CORVANE_LAUNCHCTL"), nullptr);
        // Compares the identity of the two folders, not their contents: the path inside must be
        // the very folder that the sandbox uses.
        EXPECT_TRUE(fs::equivalent("/etc/systemd/system", inside->paths().systemdUnits()));
        return;
    }
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    SystemdMachine machine(noRunners());
    ToolRun inner = machine.runCurrentTestInside();
    EXPECT_EQ(inner.exitCode, 0) << inner.out << inner.err;
    // An exit code of 0 would also come from a run that matched no test or skipped it, so the
    // output must say that one test passed.
    EXPECT_NE(inner.out.find("[  PASSED  ] 1 test."), std::string::npos) << inner.out;
}

TEST(PrivateSystemd, TheRunCommandBootsOneForACommandAndEndsItAfterwards)
{
    CORVANE_SKIP_UNLESS_PRIVATE_SYSTEMD();
    ScenarioMachine machine("systemd-idle");
    fs::path harness = machine->paths().systemdHarness();
    // The two commands show in turn that process 1 is systemd and that the runner's unit was
    // already active when the command began.
    ToolRun run = runTool({simProgram().string(), "systemd", "run", machine->paths().root().string(), "--", "sh", "-c",
                           "cat /proc/1/comm; systemctl is-active actions.runner.octo-org-build-tools.linux-1.service"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "systemd\nactive\n");
    // The harness still holds this record after the machine has ended, while manager.pid is gone.
    // The recorded path shows which cgroup must have been removed.
    fs::path cgroup = sim::readTextFile(harness / "cgroup");
    cgroup = cgroup.string().substr(0, cgroup.string().find('\n'));
    EXPECT_FALSE(fs::exists(harness / "manager.pid"));
    EXPECT_FALSE(fs::exists(cgroup)) << cgroup;
}
