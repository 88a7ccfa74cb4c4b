/*
 * Checks how runner discovery gathers candidates from launch agents, running listeners and
 * user-added folders, merges those that are one folder and gives each an issue or a config. Tests
 * describe a machine in a World, run discovery over its in-memory files and fixed process list,
 * and compare either a short summary or the full record. The table-driven tests go through
 * runScenarios, which also checks rules common to all records. Later tests cover identity, links,
 * the exact file system calls and the stability of ids.
 */
#include "discovery/RunnerDiscovery.h"

#include "FixedProcessTable.h"
#include "InMemoryFileSystem.h"
#include "PlistBytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace corvane {
namespace {

using testing::InMemoryFileSystem;
using testing::launchAgentsFolder;
using testing::PlistValue;

// The user discovery runs for. Listeners with this uid are the user's own, and any other uid makes
// a runner notManageable.
constexpr std::uint32_t me = 501;
constexpr std::uint32_t someoneElse = 502;
const std::string validRunnerFile =
    R"({"agentId":12,"agentName":"mac-mini","gitHubUrl":"https://github.com/octo-org/build-tools","workFolder":"_work"})";

// The methods return the World itself, so a machine can be described in one chained expression.
// Agents and processes may name folders that were never added, which is how deleted folders are
// set up.
struct World {
    InMemoryFileSystem fileSystem;
    std::vector<ProcessInfoSnapshot> processes;

    // A configured runner folder as the runner's own scripts leave it.
    World& runner(const std::string& root, const std::string& runnerFile = validRunnerFile)
    {
        fileSystem.addFile(root + "/.runner", 4096, runnerFile)
            .addFile(root + "/.credentials", 4096, "secret")
            .addFile(root + "/bin.2.311.0/Runner.Listener", 8192)
            .addFolder(root + "/_work");
        return *this;
    }
    // Here the label only forms the file name; the one discovery reports comes from the plist. A
    // test can thus add file "a" whose plist says "L" and expect "L".
    World& agent(const std::string& label, const PlistValue& plist)
    {
        fileSystem.addFile(launchAgentsFolder + "/actions.runner." + label + ".plist", 0, plist.xml());
        return *this;
    }
    World& agentFor(const std::string& label, const std::string& root)
    {
        return agent(label, testing::runnerAgentPlist(label, root));
    }
    World& process(std::uint32_t uid, const std::string& executable)
    {
        ProcessInfoSnapshot snapshot;
        // Computed before the process is appended, so ids run 1000, 1001 and so on, without
        // duplicates.
        snapshot.pid = static_cast<std::int32_t>(1000 + processes.size());
        snapshot.uid = uid;
        snapshot.executablePath = executable;
        processes.push_back(snapshot);
        return *this;
    }
};

// What a test checks of one runner; the id is checked against identity and root separately.
struct Found {
    std::string root;
    // nullopt means that no launch agent was found for the folder.
    std::optional<std::string> agentLabel;
    bool userAdded = false;
    std::optional<DiscoveryIssue> issue;
    bool configured = false;
    // True by default because most folders in the tables exist; rows for missing or failing
    // folders spell out false.
    bool hasIdentity = true;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& found, std::ostream* out)
{
    *out << "{" << found.root << ", agent " << found.agentLabel.value_or("-") << ", userAdded " << found.userAdded
         << ", issue " << (found.issue ? static_cast<int>(*found.issue) : -1) << ", configured " << found.configured
         << ", identity " << found.hasIdentity << "}";
}

// Besides shortening the record, this checks rules that hold for each runner whatever the
// scenario, so each table row tests them too.
Found summarised(const DiscoveredRunner& runner)
{
    // The id is the identity's text when there is one and the root path otherwise.
    EXPECT_EQ(runner.id, runner.identity ? runner.identity->text() : runner.rootURL.native()) << runner.rootURL;
    EXPECT_EQ(runner.provider, RunnerProviderKind::githubActions);
    // A runner without a config must say why, so both may not be absent.
    EXPECT_TRUE(runner.issue || runner.config) << runner.rootURL;
    // Config and issue appear together only for notManageable: the folder can be read, but another
    // user's process runs in it. The other issues mean that the config could not be obtained.
    EXPECT_TRUE(!runner.config || !runner.issue || runner.issue == DiscoveryIssue::notManageable) << runner.rootURL;
    return Found{runner.rootURL.native(),
                 runner.service ? std::optional(runner.service->label) : std::nullopt,
                 runner.isUserAdded,
                 runner.issue,
                 runner.config.has_value(),
                 runner.identity.has_value()};
}

// The process table reports "me" as the current user, so the uids given to World::process decide
// whose listener it is.
std::vector<DiscoveredRunner> discover(const World& world, std::optional<std::filesystem::path> agentsFolder,
                                       const std::vector<std::filesystem::path>& userAdded)
{
    testing::FixedProcessTable processTable(me, world.processes);
    return RunnerDiscovery(world.fileSystem, processTable).discover(agentsFolder, userAdded);
}

struct Scenario {
    const char* name;
    std::function<void(World&)> setup;
    std::vector<std::filesystem::path> userAdded;
    std::vector<Found> expected;
};

void runScenarios(const std::vector<Scenario>& scenarios)
{
    for (const Scenario& scenario : scenarios) {
        // A new World for each scenario keeps files and processes of one row out of the next.
        World world;
        scenario.setup(world);
        std::vector<Found> found;
        for (const auto& runner : discover(world, launchAgentsFolder, scenario.userAdded))
            found.push_back(summarised(runner));
        // Compares whole lists, so a surplus runner or a changed order fails as well.
        EXPECT_EQ(found, scenario.expected) << scenario.name;
    }
}

const std::string ci = "/Users/ada/actions-runner";
const std::string other = "/Users/ada/other-runner";

TEST(RunnerDiscovery, FindsAndMergesCandidates)
{
    // Spellings such as ci + "/." and ci + "/_work/.." end up as one runner with the tidy path,
    // and its added flag is set as soon as one of the sources is the user's list. The three rows
    // with another user's listener show when the config is still read: with a launch agent of ours
    // it is, but without one it is not, even if the user added the folder.
    runScenarios({
        {"nothing anywhere", [](World&) {}, {}, {}},
        {"launch agent and its running listener",
         [](World& w) { w.runner(ci).agentFor("ci", ci).process(me, ci + "/bin.2.311.0/Runner.Listener"); }, {},
         {{ci, "ci", false, std::nullopt, true}}},
        {"listener alone, in bin",
         [](World& w) { w.runner(ci).fileSystem.addFile(ci + "/bin/Runner.Listener"); w.process(me, ci + "/bin/Runner.Listener"); },
         {}, {{ci, std::nullopt, false, std::nullopt, true}}},
        {"user-added folder that is also a launch agent's",
         [](World& w) { w.runner(ci).agentFor("ci", ci); }, {ci + "/."},
         {{ci, "ci", true, std::nullopt, true}}},
        {"a folder added twice and also found by its agent",
         [](World& w) { w.runner(ci).agentFor("ci", ci); }, {ci, ci + "/"},
         {{ci, "ci", true, std::nullopt, true}}},
        {"two user-added spellings of one folder",
         [](World& w) { w.runner(ci); }, {ci + "/.", ci + "/_work/.."},
         {{ci, std::nullopt, true, std::nullopt, true}}},
        {"another user's listener, no agent of ours",
         [](World& w) { w.runner(other).process(someoneElse, other + "/bin.2.311.0/Runner.Listener"); }, {},
         {{other, std::nullopt, false, DiscoveryIssue::notManageable, false}}},
        {"another user's listener in our agent's folder",
         [](World& w) { w.runner(ci).agentFor("ci", ci).process(someoneElse, ci + "/bin.2.311.0/Runner.Listener"); }, {},
         {{ci, "ci", false, DiscoveryIssue::notManageable, true}}},
        {"another user's listener in a folder we added",
         [](World& w) { w.runner(other).process(someoneElse, other + "/bin.2.311.0/Runner.Listener"); }, {other},
         {{other, std::nullopt, true, DiscoveryIssue::notManageable, false}}},
        {"listeners that name no runner folder",
         [](World& w) {
             // Each process misses the pattern in one way. The program must be called exactly
             // Runner.Listener, its path must be absolute, and its parent folder must be "bin" or
             // start with "bin.". So "binaries" is refused although it begins with the same
             // letters. The runner folder itself is valid, which leaves the path as the only
             // cause.
             w.runner(ci)
                 .process(me, ci + "/Runner.Listener")
                 .process(me, ci + "/tools/Runner.Listener")
                 .process(me, ci + "/binaries/Runner.Listener")
                 .process(me, "bin.2.311.0/Runner.Listener")
                 .process(me, "")
                 .process(me, ci + "/bin.2.311.0/Runner.Worker")
                 .process(me, ci + "/bin.2.311.0/runner.listener");
         },
         {}, {}},
        {"listener path with dots is standardized",
         [](World& w) { w.runner(ci).process(me, ci + "/_work/../bin.2.311.0/./Runner.Listener"); }, {},
         {{ci, std::nullopt, false, std::nullopt, true}}},
        {"results keep the order first found: agents, listeners, user-added",
         [](World& w) {
             // The user's list names /r/added first, yet it comes last, since agents and listeners
             // are gathered before it. /r/listened keeps its earlier place and only gains the
             // added flag.
             w.runner("/r/added").runner("/r/listened").runner("/r/agent").agentFor("agent", "/r/agent");
             // The second listener belongs to the folder the agent already found, so it must not
             // produce a fourth runner.
             w.process(me, "/r/listened/bin/Runner.Listener").process(me, "/r/agent/bin/Runner.Listener");
         },
         {"/r/added", "/r/listened"},
         {{"/r/agent", "agent", false, std::nullopt, true},
          {"/r/listened", std::nullopt, true, std::nullopt, true},
          {"/r/added", std::nullopt, true, std::nullopt, true}}},
    });
}

TEST(RunnerDiscovery, RootsOfLaunchAgents)
{
    using P = PlistValue;
    // The plists made here have no working directory, so the root can come only from the program
    // path.
    auto withArguments = [](std::initializer_list<PlistValue> arguments) {
        return P::dictionary({{"Label", P::string("L")}, {"ProgramArguments", P::array(arguments)}});
    };
    // Without a working directory, the first argument's parent folder must be "bin" or
    // "bin.<version>", and the folder above it is the root: ci + "/x/../bin/./run.sh" is tidied to
    // ci + "/bin/run.sh" and gives ci. If no root can be found, the agent yields no runner at all,
    // not one with an issue. Later arguments are not tried, and a number among the arguments makes
    // the whole list unusable.
    runScenarios({
        {"working directory wins over the program",
         [&](World& w) {
             // The two keys point at different folders on purpose. The trailing slash on the
             // working directory must be gone from the reported root.
             w.runner(ci).agent("ci", P::dictionary({{"Label", P::string("ci")},
                                                     {"WorkingDirectory", P::string(ci + "/")},
                                                     {"ProgramArguments", P::array({P::string(other + "/bin/x")})}}));
         },
         {}, {{ci, "ci", false, std::nullopt, true}}},
        {"program in bin.<version>", [&](World& w) { w.runner(ci).agent("a", withArguments({P::string(ci + "/bin.2.311.0/run.sh")})); }, {},
         {{ci, "L", false, std::nullopt, true}}},
        {"program in bin, path with dots", [&](World& w) { w.runner(ci).agent("a", withArguments({P::string(ci + "/x/../bin/./run.sh")})); }, {},
         {{ci, "L", false, std::nullopt, true}}},
        {"program in the runner folder itself", [&](World& w) { w.runner(ci).agent("a", withArguments({P::string(ci + "/runsvc.sh")})); }, {}, {}},
        {"program in a folder named like bin", [&](World& w) { w.runner(ci).agent("a", withArguments({P::string(ci + "/bin2/run.sh")})); }, {}, {}},
        {"no arguments and no working directory", [&](World& w) { w.runner(ci).agent("a", withArguments({})); }, {}, {}},
        {"arguments that are not all strings",
         [&](World& w) { w.runner(ci).agent("a", withArguments({P::string(ci + "/bin/run.sh"), P::integer(1)})); }, {}, {}},
        {"only the first argument counts",
         [&](World& w) { w.runner(ci).agent("a", withArguments({P::string("/usr/local/run.sh"), P::string(ci + "/bin/run.sh")})); }, {}, {}},
    });
}

TEST(RunnerDiscovery, IssuesOfFolders)
{
    // needsAccess is kept for a folder that refuses permission; a listing that fails otherwise, a
    // plain file or a dangling link counts as folderMissing. Trouble with .runner itself is
    // notConfigured, even when permission is the cause. The last Found field shows that a missing
    // or failing folder has no identity, while a refused folder, a file and a dangling link still
    // have one. The bytes EF BB BF before the JSON are skipped and do not spoil the config.
    runScenarios({
        {"user-added folder that does not exist", [](World&) {}, {"/gone/runner/."},
         {{"/gone/runner", std::nullopt, true, DiscoveryIssue::folderMissing, false, false}}},
        {"agent pointing at a folder that was deleted", [](World& w) { w.agentFor("ci", ci); }, {},
         {{ci, "ci", false, DiscoveryIssue::folderMissing, false, false}}},
        {"folder refused by privacy controls",
         [](World& w) { w.runner(ci).agentFor("ci", ci).fileSystem.denyPermission(ci); }, {},
         {{ci, "ci", false, DiscoveryIssue::needsAccess, false}}},
        {"folder that fails to list for another reason",
         [](World& w) { w.runner(ci).fileSystem.failReads(ci); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::folderMissing, false, false}}},
        {"a file where the folder should be", [](World& w) { w.fileSystem.addFile(ci, 10, "x"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::folderMissing, false}}},
        {"dangling link as the folder", [](World& w) { w.fileSystem.addLink(ci, "/nowhere"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::folderMissing, false}}},
        {"folder without .runner", [](World& w) { w.fileSystem.addFolder(ci + "/_work"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::notConfigured, false}}},
        {".runner that is not JSON", [](World& w) { w.runner(ci, "{agentId: 1"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::notConfigured, false}}},
        {".runner missing a key", [](World& w) { w.runner(ci, R"({"agentId":1,"agentName":"x"})"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::notConfigured, false}}},
        {".runner unreadable", [](World& w) { w.runner(ci).fileSystem.denyPermission(ci + "/.runner"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::notConfigured, false}}},
        {".runner is a folder", [](World& w) { w.fileSystem.addFolder(ci + "/.runner"); }, {ci},
         {{ci, std::nullopt, true, DiscoveryIssue::notConfigured, false}}},
        {".runner with a byte-order mark", [](World& w) { w.runner(ci, "\xEF\xBB\xBF" + validRunnerFile); }, {ci},
         {{ci, std::nullopt, true, std::nullopt, true}}},
        {"one bad folder does not affect the others",
         [](World& w) { w.runner("/r/good").fileSystem.denyPermission("/r/bad"); w.fileSystem.addFolder("/r/bad"); },
         {"/r/bad", "/r/missing", "/r/good"},
         {{"/r/bad", std::nullopt, true, DiscoveryIssue::needsAccess, false},
          {"/r/missing", std::nullopt, true, DiscoveryIssue::folderMissing, false, false},
          {"/r/good", std::nullopt, true, std::nullopt, true}}},
    });
}

TEST(RunnerDiscovery, MergesByIdentityBeforePath)
{
    World world;
    world.runner(ci).agentFor("ci", ci);
    // Links the parent folder, so "/alias/actions-runner" and ci differ as text but have one
    // identity. Tidying the path alone could not merge them.
    world.fileSystem.addLink("/alias", "/Users/ada");
    auto runners = discover(world, launchAgentsFolder, {"/alias/actions-runner"});
    // An assertion and not an expectation, because the lines below index into the result.
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0].rootURL, ci); // the first candidate's path is kept
    EXPECT_TRUE(runners[0].isUserAdded);
    EXPECT_EQ(runners[0].id, world.fileSystem.fileIdentity(ci).text());

    // Without an identity, the same standardized path still merges.
    world.fileSystem.failReads(ci);
    // The first path tidies to the agent's own and joins it. The second could be matched through
    // the identity only, which is now unavailable, so it stays a runner of its own.
    runners = discover(world, launchAgentsFolder, {ci + "/.", "/alias/actions-runner"});
    ASSERT_EQ(runners.size(), 2u);
    // With no identity, the id falls back to the path.
    EXPECT_EQ(runners[0].id, ci);
    EXPECT_TRUE(runners[0].isUserAdded);
    EXPECT_EQ(runners[0].service->label, "ci");
    EXPECT_EQ(runners[1].rootURL, "/alias/actions-runner"); // a different path, and no identity to match
}

TEST(RunnerDiscovery, AServiceNamingItsFolderThroughALinkMeetsTheListenerRunningFromTheFolder)
{
    const std::string link = "/Users/ada/runner-link";
    World world;
    // The agent names the link while the process reports the real folder, so the two candidates
    // share an identity but not a path.
    world.runner(ci).agentFor("ci", link).process(me, ci + "/bin.2.311.0/Runner.Listener");
    world.fileSystem.addLink(link, ci);
    // The user's list is empty, so a single result proves that agent and listener were merged with
    // each other.
    auto runners = discover(world, launchAgentsFolder, {});
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(runners[0].rootURL, link); // as the service names it
    EXPECT_EQ(runners[0].resolvedRootURL, ci); // where its programs run from
    EXPECT_EQ(runners[0].identity, world.fileSystem.fileIdentity(ci));
    EXPECT_EQ(runners[0].service->label, "ci");
    EXPECT_EQ(runners[0].issue, std::nullopt);
}

TEST(RunnerDiscovery, BuildsTheWholeRecord)
{
    World world;
    world.runner(ci).agent("octo-org-build-tools.mac-mini",
                           testing::runnerAgentPlist("actions.runner.octo-org-build-tools.mac-mini", ci));
    // Extreme values for both halves: a negative device number and 2^64 - 1 as the inode. The id
    // below must show them unchanged, which fails if either is narrowed or read with the wrong
    // sign.
    world.fileSystem.setIdentity(ci, FileIdentity{-3, 18446744073709551615u});
    auto runners = discover(world, launchAgentsFolder, {});
    ASSERT_EQ(runners.size(), 1u);
    // Compares the full record, including fields that Found leaves out. The two empty config
    // fields belong to keys absent from validRunnerFile, and the service keeps its working
    // directory and arguments as the plist gives them.
    DiscoveredRunner expected{
        "-3:18446744073709551615",
        RunnerProviderKind::githubActions,
        ci,
        FileIdentity{-3, 18446744073709551615u},
        RunnerConfig{12, "mac-mini", std::nullopt, std::nullopt, "https://github.com/octo-org/build-tools", "_work"},
        ServiceDefinition{"actions.runner.octo-org-build-tools.mac-mini",
                          launchAgentsFolder + "/actions.runner.octo-org-build-tools.mac-mini.plist", ci, {ci + "/runsvc.sh"}, ServiceScope::launchAgent, std::nullopt},
        false,
        std::nullopt,
        ci};
    EXPECT_EQ(runners[0], expected);
}

TEST(RunnerDiscovery, ReadsOnlyWhatItNeeds)
{
    using Call = InMemoryFileSystem::Call;
    World world;
    world.runner(ci).runner(other).process(someoneElse, other + "/bin.2.311.0/Runner.Listener");
    testing::FixedProcessTable processTable(me, world.processes);
    // No agents folder is passed, so no call for launch agents can appear in the list below.
    RunnerDiscovery(world.fileSystem, processTable).discover(std::nullopt, {ci});
    // The order matters too: the listener's folder comes before the user-added one, and each path
    // is resolved before its identity is taken. For ci, the folder is checked and listed before
    // .runner is checked and read. The .credentials file beside it does not appear, so a change
    // that opens it would fail here.
    EXPECT_EQ(world.fileSystem.calls(), (std::vector<Call>{
                                            {"resolvingSymlinks", other},
                                            {"fileIdentity", other}, // another user's folder: nothing inside is read
                                            {"resolvingSymlinks", ci},
                                            {"fileIdentity", ci},
                                            {"fileExists", ci},
                                            {"contentsOfDirectory", ci},
                                            {"fileExists", ci + "/.runner"},
                                            {"readData", ci + "/.runner"},
                                        }));
    // One discovery reads the process table once, however many candidates it has.
    EXPECT_EQ(processTable.listCount(), 1);
}

TEST(RunnerDiscovery, AProcessListTheCallerReadServesInsteadOfTheTable)
{
    World world;
    world.runner(ci).process(me, ci + "/bin.2.311.0/Runner.Listener");
    testing::FixedProcessTable processTable(me); // lists nothing: only the given list can name the listener
    // The third argument replaces the table's own list. A caller that has already read the
    // processes can pass them on.
    const auto runners = RunnerDiscovery(world.fileSystem, processTable).discover(std::nullopt, {}, world.processes);
    ASSERT_EQ(runners.size(), 1u);
    EXPECT_EQ(summarised(runners[0]), (Found{ci, std::nullopt, false, std::nullopt, true}));
    // The table must not be consulted at all when a list is given, not even as an addition.
    EXPECT_EQ(processTable.listCount(), 0);
}

TEST(RunnerDiscovery, WithoutAnAgentsFolderAgentsAreNotLookedFor)
{
    World world;
    world.runner(ci).agentFor("ci", ci);
    // The agent is present and valid, so the empty result comes from passing no folder.
    EXPECT_TRUE(discover(world, std::nullopt, {}).empty());
    // The default folder is not tried in its place.
    EXPECT_FALSE(world.fileSystem.wasTouched(launchAgentsFolder));
}

TEST(RunnerDiscovery, IdsStayStableAcrossCallsAndFollowTheIdentity)
{
    World world;
    world.runner(ci);
    auto first = discover(world, launchAgentsFolder, {ci});
    // Compares the complete records of two runs over an unchanged machine, not just their ids.
    EXPECT_EQ(discover(world, launchAgentsFolder, {ci}), first);
    // The path stays the same and only the identity changes, as when a folder is deleted and
    // created again. The id must change with it.
    world.fileSystem.renewIdentity(ci);
    auto renewed = discover(world, launchAgentsFolder, {ci});
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_NE(renewed[0].id, first[0].id);
}

TEST(RunnerProviderKind, RawValues)
{
    // Both directions are pinned to the literal text, so renaming the enumerator cannot silently
    // change the raw value.
    EXPECT_EQ(rawValue(RunnerProviderKind::githubActions), "githubActions");
    EXPECT_EQ(runnerProviderKindFromRawValue("githubActions"), RunnerProviderKind::githubActions);
    // The match is exact: no case folding, no trimming of the trailing space, and an unknown or
    // empty text gives nullopt and no default provider.
    for (const char* raw : {"", "GithubActions", "githubActions ", "gitlab"})
        EXPECT_EQ(runnerProviderKindFromRawValue(raw), std::nullopt) << raw;
}

} // namespace
} // namespace corvane
