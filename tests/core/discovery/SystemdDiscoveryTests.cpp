// Discovery of runners installed as systemd units, over an in-memory machine.
#include "discovery/RunnerDiscovery.h"
#include "discovery/SystemdUnitSettings.h"
#include "discovery/SystemdUnitSource.h"

#include "FixedProcessTable.h"
#include "InMemoryFileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::InMemoryFileSystem;

// The process table and the account lookup in the test both use this uid, so a unit with User=ada
// or User=1000 belongs to the user who runs discovery.
constexpr std::uint32_t adaUserID = 1000;
const std::string systemUnits = "/etc/systemd/system";
const std::string userUnits = "/home/ada/.config/systemd/user";
const std::string root = "/home/ada/actions-runner";
// The actions.runner. prefix and the .service ending are what let a unit be found by its name
// alone; the ci-runner.service rows lack the prefix and need a listener's .service file instead.
const std::string unit = "actions.runner.octo-org-build-tools.linux-1.service";
const std::string linuxRunnerFile =
    R"({"agentId":12,"agentName":"linux-1","gitHubUrl":"https://github.com/octo-org/build-tools","workFolder":"_work"})";

// The unit svc.sh writes from the runner's template.
std::string svcUnit(const std::string& user)
{
    // ExecStart and WorkingDirectory both point at the same folder here. Rows that must tell the
    // two apart write their own text or add a drop-in.
    return "[Unit]\nDescription=GitHub Actions Runner (octo-org-build-tools.linux-1)\nAfter=network-online.target\n\n"
           "[Service]\nExecStart=" + root + "/runsvc.sh\nUser=" + user + "\nWorkingDirectory=" + root
        + "\nKillMode=process\nKillSignal=SIGTERM\nTimeoutStopSec=5min\n\n[Install]\nWantedBy=multi-user.target\n";
}

// What a row expects of one discovered runner. A runner without a service has neither label nor
// scope, and a runner with nothing wrong has no issue.
struct Expected {
    std::string root;
    std::optional<std::string> label;
    std::optional<ServiceScope> scope;
    std::optional<DiscoveryIssue> issue;
    bool operator==(const Expected&) const = default;
};

// GoogleTest calls this to print a mismatch. A missing scope or issue prints as -1, which keeps it
// apart from an enumerator with the value 0.
void PrintTo(const Expected& e, std::ostream* out)
{
    *out << "{" << e.root << ", " << e.label.value_or("-") << ", scope "
         << (e.scope ? static_cast<int>(*e.scope) : -1) << ", issue " << (e.issue ? static_cast<int>(*e.issue) : -1) << "}";
}

struct Row {
    const char* name;
    // Adds to a machine that already holds both unit folders and a complete runner in root, so a
    // row states just what differs: its units, drop-ins, .service file or listener processes.
    std::function<void(InMemoryFileSystem&, std::vector<ProcessInfoSnapshot>&)> layOut;
    std::vector<Expected> expected;
};

class SystemdDiscovery : public ::testing::TestWithParam<Row> {};

// Each row lays out its units and processes, discovery runs once over them, and the result is
// flattened into Expected values for one comparison.
TEST_P(SystemdDiscovery, FindsEachUnitsRunnerFolder)
{
    InMemoryFileSystem fileSystem;
    std::vector<ProcessInfoSnapshot> processes;
    fileSystem.addFolder(systemUnits).addFolder(userUnits);
    // A real runner lies in root for every row, yet it must not be reported unless a unit or a
    // running listener leads to it; the last row expects an empty list for that reason.
    fileSystem.addFile(root + "/.runner", 4096, linuxRunnerFile).addFile(root + "/bin/Runner.Listener", 8192);
    // This has to come before the process table is built and before discovery runs, since the row
    // fills in both the files and the process list they work from.
    GetParam().layOut(fileSystem, processes);
    testing::FixedProcessTable processTable(adaUserID, processes);
    // Stands in for the system's account database. It knows names only, so for "1000" it returns
    // nullopt, and the numeric row passes only if the number is understood without this lookup.
    // "ghost" also gets nullopt, and its unit must come out as not manageable.
    const SystemdUnitSource units(systemUnits, userUnits, [](const std::string& name) -> std::optional<std::uint32_t> {
        if (name == "ada")
            return adaUserID;
        if (name == "nobody")
            return 65534;
        return std::nullopt;
    });

    std::vector<Expected> found;
    for (const DiscoveredRunner& runner : RunnerDiscovery(fileSystem, processTable).discover(units, {}, processes))
        found.push_back({runner.rootURL.native(), runner.service ? std::optional(runner.service->label) : std::nullopt,
                         runner.service ? std::optional(runner.service->scope) : std::nullopt, runner.issue});

    // Whole lists are compared, so a runner reported twice or one too many fails the row just as a
    // missing one does.
    EXPECT_EQ(found, GetParam().expected);
}

// A running listener whose program lies two levels below the runner folder, which is how discovery
// gets from a process to the folder: /x/bin/Runner.Listener leads to /x.
ProcessInfoSnapshot listenerOf(const std::string& folder, std::uint32_t uid)
{
    ProcessInfoSnapshot process;
    process.pid = 4242;
    process.uid = uid;
    process.executablePath = folder + "/bin/Runner.Listener";
    return process;
}

const auto systemUnit = ServiceScope::systemUnit;
const auto userUnit = ServiceScope::userUnit;
const auto notManageable = DiscoveryIssue::notManageable;
using Files = InMemoryFileSystem;
using Processes = std::vector<ProcessInfoSnapshot>;

INSTANTIATE_TEST_SUITE_P(
    Units, SystemdDiscovery,
    ::testing::Values(
        Row{"svcUnitOfTheUser",
            [](Files& fs, Processes&) { fs.addFile(systemUnits + "/" + unit, 0, svcUnit("ada")); },
            {{root, unit, systemUnit, std::nullopt}}},
        Row{"svcUnitOfAnotherUser",
            [](Files& fs, Processes&) { fs.addFile(systemUnits + "/" + unit, 0, svcUnit("nobody")); },
            {{root, unit, systemUnit, notManageable}}},
        Row{"svcUnitOfAUserNobodyKnows",
            [](Files& fs, Processes&) { fs.addFile(systemUnits + "/" + unit, 0, svcUnit("ghost")); },
            {{root, unit, systemUnit, notManageable}}},
        Row{"systemUnitWithoutUserRunsAsRoot",
            [](Files& fs, Processes&) {
                // Without a User= line systemd runs a system unit as root, which is not uid 1000,
                // so the runner is listed but marked as not manageable.
                fs.addFile(systemUnits + "/" + unit, 0, "[Service]\nWorkingDirectory=" + root + "\nExecStart=" + root + "/runsvc.sh\n");
            },
            {{root, unit, systemUnit, notManageable}}},
        Row{"systemUnitWithTheUsersNumericID",
            [](Files& fs, Processes&) { fs.addFile(systemUnits + "/" + unit, 0, svcUnit("1000")); },
            {{root, unit, systemUnit, std::nullopt}}},
        Row{"handWrittenUserUnitRunningRunSh",
            [](Files& fs, Processes&) {
                // There is no WorkingDirectory here, so the folder has to come from the path of
                // run.sh. A user unit needs no User= line either: it runs as its owner.
                fs.addFile(userUnits + "/actions.runner.linux-1.service", 0,
                           "[Service]\nRestart=always\nExecStart=" + root + "/run.sh\n");
            },
            {{root, "actions.runner.linux-1.service", userUnit, std::nullopt}}},
        Row{"userUnitRunningTheListenerItself",
            [](Files& fs, Processes&) {
                // The quotes and the arguments must be taken off first. The program then lies in
                // bin, so the runner folder is one level higher than it is for run.sh.
                fs.addFile(userUnits + "/actions.runner.linux-1.service", 0,
                           "[Service]\nExecStart=\"" + root + "/bin/Runner.Listener\" run --startuptype service\n");
            },
            {{root, "actions.runner.linux-1.service", userUnit, std::nullopt}}},
        Row{"dropInMovesTheWorkingDirectory",
            [](Files& fs, Processes&) {
                fs.addFile(systemUnits + "/" + unit, 0, svcUnit("ada"));
                // A drop-in is read on top of the unit. The empty assignment clears the earlier
                // value, and the leading "-" is a systemd prefix, not part of the path, which
                // leaves /srv/moved. ExecStart still names root, so the row also shows that
                // WorkingDirectory wins. No such folder was added, hence folderMissing.
                fs.addFile(systemUnits + "/" + unit + ".d/10-move.conf", 0, "[Service]\nWorkingDirectory=\nWorkingDirectory=-/srv/moved\n");
            },
            {{"/srv/moved", unit, systemUnit, DiscoveryIssue::folderMissing}}},
        Row{"unitNamedByTheListenersFolder",
            [](Files& fs, Processes& processes) {
                fs.addFile(systemUnits + "/ci-runner.service", 0, svcUnit("ada"));
                // The unit's name does not mark it as a runner's, so the link is made from the
                // other side: the listener's folder names its unit here. The line break at the end
                // must not become part of the name.
                fs.addFile(root + "/.service", 0, "ci-runner.service\n");
                processes.push_back(listenerOf(root, adaUserID));
            },
            {{root, "ci-runner.service", systemUnit, std::nullopt}}},
        Row{"dotServiceNamingAPathIsIgnored",
            [](Files& fs, Processes& processes) {
                fs.addFile(systemUnits + "/ci-runner.service", 0, svcUnit("ada"));
                // The path would lead to a unit that exists, but only a plain unit name is
                // accepted. The runner is still found through its listener, without a service and
                // without an issue.
                fs.addFile(root + "/.service", 0, "../../etc/systemd/system/ci-runner.service\n");
                processes.push_back(listenerOf(root, adaUserID));
            },
            {{root, std::nullopt, std::nullopt, std::nullopt}}},
        Row{"unitAndListenerMerge",
            [](Files& fs, Processes& processes) {
                fs.addFile(systemUnits + "/" + unit, 0, svcUnit("ada"));
                // The unit and the process lead to the same folder, which must give one runner
                // that keeps the unit's label and scope.
                processes.push_back(listenerOf(root, adaUserID));
            },
            {{root, unit, systemUnit, std::nullopt}}},
        Row{"otherUnitsAndLeftoversAreNotRunners",
            [](Files& fs, Processes&) {
                // The text is that of a real runner unit, so only the file name can rule it out.
                // The same goes for the .bak copy, and a .d folder without its unit is no unit.
                fs.addFile(systemUnits + "/postgresql.service", 0, svcUnit("ada"));
                fs.addFile(systemUnits + "/actions.runner.x.service.bak", 0, svcUnit("ada"));
                fs.addFolder(systemUnits + "/actions.runner.y.service.d");
            },
            {}}),
    [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// Covers how a command line is split into words. In "argv0AfterAt" the "@" makes the second word
// the name passed as argv[0], so three words go in and two come out. In "backslash" the escaped
// space joins its neighbours into one word.
TEST(SystemdUnitSettings, UndoesSystemdsQuotingAndCommandPrefixes)
{
    struct Case {
        const char* name;
        const char* value;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"plain", "/r/runsvc.sh", {"/r/runsvc.sh"}},
        {"quotedWithSpace", "\"/r/my runner/run.sh\" --once", {"/r/my runner/run.sh", "--once"}},
        {"prefixes", "-+/r/run.sh", {"/r/run.sh"}},
        {"argv0AfterAt", "@/r/bin/Runner.Listener listener run", {"/r/bin/Runner.Listener", "run"}},
        {"backslash", "/r/a\\ b", {"/r/a b"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemdUnitSettings::commandWords(c.value), c.words);
    }
}

} // namespace
} // namespace corvane
