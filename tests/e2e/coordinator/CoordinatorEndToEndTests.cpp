// The coordinator over the live services on simulated machines: real processes, the launchd, gh
// and runner stand-ins, real folders. Every test ends by checking that no secret file of a runner
// was opened by this process and that no token reached an argument list.

#include "CoordinatorOnMachine.h"
#include "TableCases.h"

#include "Allocation.h"
#include "JsonFile.h"
#include "state/RunnerFormatting.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace corvane::e2e {
namespace {

namespace fs = std::filesystem;
using Banner = PopoverViewModel::ResultBanner;
using Status = PopoverViewModel::GitHubCheckStatus;

// An exact match on the name; false for an empty list.
bool hasName(const std::vector<RunnerSnapshot>& runners, const std::string& name)
{
    return std::any_of(runners.begin(), runners.end(), [&](const RunnerSnapshot& r) { return r.name == name; });
}

// What launchctl print says of the runner's service: its pid when it runs.
std::optional<long long> servicePID(sim::Sandbox& sandbox, const std::string& runner)
{
    // No value covers two cases: launchctl does not know the service, or it knows it but prints no
    // pid.
    ToolRun run = launchctl(sandbox, {"print", serviceTarget(sandbox, runner)});
    if (run.exitCode != 0)
        return std::nullopt;
    return parsePrint(run.out).pid;
}

// The runners GitHub lists for the repository, by name, with their label names.
std::map<std::string, std::vector<std::string>> gitHubRunners(sim::Sandbox& sandbox, const std::string& repo)
{
    // A failed call gives an empty map, the same as a repository without runners, so callers check
    // that the name is present before they read its labels.
    ToolRun run = gh(sandbox, ghGet("repos/" + repo + "/actions/runners"));
    std::map<std::string, std::vector<std::string>> runners;
    if (run.exitCode != 0)
        return runners;
    const nlohmann::json answer = nlohmann::json::parse(run.out);
    for (const auto& runner : answer.at("runners")) {
        // The lookup by `[]` creates the entry before any label is read, so a runner without
        // labels is still listed, with an empty vector.
        auto& labels = runners[runner.at("name").get<std::string>()];
        for (const auto& label : runner.at("labels"))
            labels.push_back(label.at("name").get<std::string>());
    }
    return runners;
}

// The watch the secrecy checks rest on: it sees this process open a secret file, and not a child.
TEST(SecretFileWatch, ReportsAnOpenByThisProcessAndNotOneByAChild)
{
    if (!SecretFileWatch::available())
        GTEST_SKIP() << "watching opens by process needs root";
    ScratchFolder folder;
    const fs::path credentials = folder.path() / ".credentials";
    sim::writeTextFile(credentials, "{}");
    sim::writeTextFile(folder.path() / ".runner", "{}");
    SecretFileWatch watch({folder.path()});

    // Two opens that must not be reported: a child reads the credentials, and this process reads
    // `.runner`, which is not one of the secret files.
    ToolRun child = runTool({"/bin/cat", credentials.string()});
    ASSERT_EQ(child.exitCode, 0);
    std::string contents = sim::readTextFile(folder.path() / ".runner");
    watch.drain();
    EXPECT_TRUE(watch.openedByThisProcess().empty());

    // The same credentials file read by this process is now reported, and exactly once. Without
    // this half, a watch that never reports anything would pass.
    contents = sim::readTextFile(credentials);
    watch.drain();
    EXPECT_EQ(watch.openedByThisProcess(), (std::vector<std::string>{credentials.string()}));
    // An empty report proves something only when no event was dropped on the way.
    EXPECT_FALSE(watch.lostEvents());
}

TEST(CoordinatorOnTheDemoMachine, AFullRefreshShowsEachRunnerInItsState)
{
    CoordinatorOnMachine m("demo");
    PopoverViewModel& vm = m.viewModel();
    // The count comes first, and `&&` stops there until all nine runners are listed, so the
    // snapshots are looked up by name only after that. The disk usage is waited for as well, since
    // it is dereferenced below.
    const bool settled = m.refreshUntil([&] {
        return vm.runners().size() == 9 && m.snapshot("build-mac-2").localState.isBusy()
            && m.snapshot("ios-crash").crashLooping && m.snapshot("ios-hand").localState.isIdle()
            && m.snapshot("web-idle").localState.isIdle() && m.snapshot("web-idle").diskUsage;
    });
    ASSERT_TRUE(settled) << m.describe();
    m.lightRefresh(); // at least a second sample of the running job

    const RunnerSnapshot& busy = m.snapshot("build-mac-2");
    EXPECT_TRUE(busy.cpuPercent.has_value());
    EXPECT_FALSE(busy.cpuHistory.empty());
    EXPECT_GT(busy.memoryBytes, 0u);
    EXPECT_EQ(busy.jobTitle, "main · package");
    EXPECT_TRUE(hasName(vm.busyRunners(), "build-mac-2"));
    EXPECT_FALSE(m.snapshot("web-idle").startedByHand);
    // `diskUsage` has a value here because the wait above required one.
    EXPECT_GT(m.snapshot("web-idle").diskUsage->totalReclaimableBytes(), 1'000'000'000);
    EXPECT_TRUE(m.snapshot("web-offline").localState.isOffline());
    EXPECT_TRUE(m.snapshot("ios-hand").startedByHand);
    // A listener started by hand has no service behind it, hence no launch agent label.
    EXPECT_EQ(m.snapshot("ios-hand").launchAgentLabel, std::nullopt);
    EXPECT_EQ(m.snapshot("build-dropped").isRegisteredOnGitHub, false);
    EXPECT_TRUE(hasName(vm.unregisteredRunners(), "build-dropped"));
    EXPECT_EQ(m.snapshot("scratch").issue, DiscoveryIssue::notConfigured);
    EXPECT_EQ(m.snapshot("web-spare").isRegisteredOnGitHub, true);
    EXPECT_TRUE(vm.gitHubCheckStatus().isOk());
    EXPECT_EQ(vm.gitHubFooterText(), "GitHub: Connected");
    // A successful GitHub check does not clear the attention mark: the machine still has runners
    // with trouble, such as the crash looping one and the dropped one.
    EXPECT_TRUE(vm.menuBarStatus().needsAttention);
    m.expectSecretsKept();
}

// Cleans two running runners and one that is offline. The amount announced must equal the amount
// measured, the running ones must run again, and the offline one must stay offline.
TEST(CoordinatorOnAMachine, ACleanOfTheInactiveRunnersFreesWhatWasMeasuredAndStartsThemAgain)
{
    sim::ScenarioSpec spec{"clean", "two idle runners and an offline one with cache", {}, {}, true, std::nullopt};
    // web-off has its service installed but is not running, which is how an offline runner comes
    // about.
    spec.runners = {runnerNamed("web-1"), runnerNamed("web-2"), runnerNamed("web-off", sim::ServiceMode::installed)};
    CoordinatorOnMachine m(spec);
    PopoverViewModel& vm = m.viewModel();
    // All three must count as cleanable before the total is read; otherwise the promise would miss
    // a runner that is measured later.
    ASSERT_TRUE(m.refreshUntil([&] {
        return vm.cleanableInactiveRunners().size() == 3 && m.snapshot("web-1").localState.isIdle()
            && m.snapshot("web-2").localState.isIdle();
    })) << m.describe();
    // The total and the pid are taken before the clean, because the clean changes both.
    const std::int64_t promised = vm.reclaimableBytesTotal();
    const auto pidBefore = servicePID(m.sandbox(), "web-1");

    m.run(vm.clean(vm.cleanableInactiveRunners(), {CleanupSection::checkouts, CleanupSection::toolCache,
                                                   CleanupSection::actionsAndTemp, CleanupSection::oldLogs}));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Freed " + RunnerFormatting::formatSize(promised) + ".", false}));
    // The snapshots must already show the new measurement when the clean ends, without a further
    // refresh.
    for (const char* name : {"web-1", "web-2", "web-off"})
        EXPECT_EQ(m.snapshot(name).diskUsage->workCleanableBytes(), 0) << name;
    EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("web-1").localState.isIdle() && m.snapshot("web-2").localState.isIdle(); })) << m.describe();
    // Another pid shows that the service was stopped and started around the clean, not cleaned
    // under a live listener. The wait above makes sure that it is running again before the pids
    // are compared.
    EXPECT_NE(servicePID(m.sandbox(), "web-1"), pidBefore);
    EXPECT_TRUE(m.snapshot("web-off").localState.isOffline());
    m.expectSecretsKept();
}

// The service names the folder through a link while the processes run under the real path. Both
// must lead to one runner, which can be cleaned like any other.
TEST(CoordinatorOnAMachine, ARunnerWhoseServiceNamesItsFolderThroughALinkIsOneRunnerThatRunsAndIsCleaned)
{
    CoordinatorOnMachine m("symlinked-runner");
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] {
        return vm.runners().size() == 1 && m.snapshot("mac-1").localState.isIdle() && m.snapshot("mac-1").diskUsage;
    })) << m.describe();
    // A copy, so the values from before the clean stay at hand while the view model refreshes its
    // own.
    const RunnerSnapshot runner = m.snapshot("mac-1");
    EXPECT_TRUE(fs::is_symlink(runner.rootURL)) << "shown as the service names it";
    EXPECT_TRUE(runner.launchAgentLabel.has_value());
    const std::int64_t promised = runner.diskUsage->totalReclaimableBytes();
    // With nothing to free, the banner comparison below would show little, so a positive amount is
    // required first.
    ASSERT_GT(promised, 0);

    m.run(vm.clean({runner}, {CleanupSection::checkouts, CleanupSection::toolCache, CleanupSection::actionsAndTemp,
                              CleanupSection::oldLogs}));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Freed " + RunnerFormatting::formatSize(promised) + ".", false}));
    EXPECT_EQ(m.snapshot("mac-1").diskUsage->workCleanableBytes(), 0);
    // Still one runner after the clean: the linked and the real path must not turn into two
    // entries.
    EXPECT_EQ(vm.runners().size(), 1u) << m.describe();
    m.expectSecretsKept();
}

// Every entry below `folder`, relative and sorted; links are listed, never followed.
std::vector<std::string> treeOf(const fs::path& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        entries.push_back(fs::relative(entry.path(), folder).string());
    // The order of a directory iterator is unspecified, so two listings can be compared only once
    // they are sorted.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The space a file takes on disk, not its length: `st_blocks` counts units of 512 bytes, so 8
// blocks give 4096. `lstat` measures a link itself rather than its target, and a missing file
// counts as 0.
std::int64_t allocatedBytes(const fs::path& file)
{
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_blocks) * 512 : 0;
}

// Sets up cases where a plain deletion by folder or by file name would remove too much, or where
// the sum of file sizes would announce too much, then checks what is left and what the banner
// says.
TEST(CoordinatorOnAMachine, ACleanKeepsTheRunnersOwnFoldersAndCurrentLogsAndSaysOnlyWhatItFreed)
{
    sim::ScenarioSpec spec{"sections", "a runner whose work folder names its programs, one with odd logs", {}, {}, true,
                           std::nullopt};
    spec.runners = {runnerNamed("web-1"), runnerNamed("web-2")};
    CoordinatorOnMachine m(spec);
    PopoverViewModel& vm = m.viewModel();
    // web-1's .runner names its programs' folder as the work folder.
    const fs::path web1 = m.sandbox().runnerFolder("web-1");
    // The configuration is changed before the first refresh, so every measurement of web-1 already
    // sees `bin` as its work folder.
    nlohmann::json config = sim::readJsonFile(web1 / ".runner");
    config["workFolder"] = "bin";
    sim::writeJsonFile(web1 / ".runner", config);
    // Listed before the clean, to be compared with the same folder afterwards.
    const std::vector<std::string> programs = treeOf(web1 / "bin");
    // web-2's _diag holds a stray runner log name and a folder named like a log; a checkout shares
    // a file with the home folder through a hard link.
    const fs::path web2 = m.sandbox().runnerFolder("web-2");
    // This name matches the prefix and suffix of a runner log but carries no time. It also sorts
    // after the real ones, because 'z' comes after '2'.
    sim::allocateFile(web2 / "_diag/Runner_zzz.log", 100'000);
    sim::allocateFile(web2 / "_diag/pages.log/page-1", 100'000);
    const fs::path shared = m.sandbox().paths().home() / "shared.bin";
    sim::allocateFile(shared, 5 * sim::megabytes);
    // Both names refer to the same blocks. Deleting the one in the checkout frees nothing as long
    // as the one in the home folder remains.
    fs::create_hard_link(shared, web2 / "_work/shared-checkout.bin");
    ASSERT_TRUE(m.refreshUntil([&] {
        return vm.cleanableInactiveRunners().size() == 2 && m.snapshot("web-1").localState.isIdle()
            && m.snapshot("web-2").localState.isIdle();
    })) << m.describe();
    // The work folder holds the runner's own programs, so nothing in it may be offered for
    // cleaning.
    EXPECT_EQ(m.snapshot("web-1").diskUsage->workCleanableBytes(), 0);
    const std::int64_t promised = vm.reclaimableBytesTotal();
    // The log the listener writes now: the runner names its logs by the time it opened them.
    std::string newestLog;
    // Names made from a time sort by age, so the greatest string is the newest log. The prefix
    // `Runner_2` leaves out the stray `Runner_zzz.log`, which would otherwise win.
    for (const auto& entry : fs::directory_iterator(web2 / "_diag"))
        if (const std::string name = entry.path().filename().string(); name.starts_with("Runner_2"))
            newestLog = std::max(newestLog, name);
    ASSERT_FALSE(newestLog.empty());

    m.run(vm.clean(vm.cleanableInactiveRunners(), {CleanupSection::checkouts, CleanupSection::toolCache,
                                                   CleanupSection::actionsAndTemp, CleanupSection::oldLogs}));

    // The measurement counts the shared file, but the clean does not free it, so its size is taken
    // off. If 105 MB were promised and the shared file took 5 MB, the banner would have to say 100
    // MB.
    EXPECT_EQ(vm.resultBanner(),
              (Banner{"Freed " + RunnerFormatting::formatSize(promised - allocatedBytes(shared)) + ".", false}));
    EXPECT_EQ(treeOf(web1 / "bin"), programs);
    // What must survive: the log in use, the stray log name, the page inside a folder named like a
    // log, and the home folder's name for the shared file.
    for (const fs::path& kept : {web2 / "_diag" / newestLog, web2 / "_diag/Runner_zzz.log", web2 / "_diag/pages.log/page-1", shared})
        EXPECT_TRUE(fs::exists(kept)) << kept;
    // The checkout's name for the shared file is removed all the same; only its size is left out
    // of the sum.
    EXPECT_FALSE(fs::exists(web2 / "_work/shared-checkout.bin"));
    // web-1 could not become idle again if the clean had taken its programs.
    EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("web-1").localState.isIdle(); })) << m.describe();
    m.expectSecretsKept();
}

// Each action is checked in the banner and then against launchctl itself. The refreshes in between
// give the next action a snapshot of the state it starts from.
TEST(CoordinatorOnAMachine, StopStartAndRestartChangeWhatLaunchdReports)
{
    CoordinatorOnMachine m("idle");
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isIdle(); })) << m.describe();
    using Action = PopoverViewModel::ServiceAction;

    m.run(vm.performServiceAction(m.snapshot("mac-1"), Action::stop));
    EXPECT_EQ(vm.resultBanner(), (Banner{"mac-1: stop completed.", false}));
    // launchctl must report no pid as soon as the action has ended, without polling.
    EXPECT_EQ(servicePID(m.sandbox(), "mac-1"), std::nullopt);
    EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isOffline(); })) << m.describe();

    m.run(vm.performServiceAction(m.snapshot("mac-1"), Action::start));
    EXPECT_EQ(vm.resultBanner(), (Banner{"mac-1: start completed.", false}));
    const auto started = servicePID(m.sandbox(), "mac-1");
    // Required before the comparison further down: a missing pid would also differ from a present
    // one and would pass for a restart.
    ASSERT_TRUE(started.has_value());
    EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isIdle(); })) << m.describe();

    m.run(vm.performServiceAction(m.snapshot("mac-1"), Action::restart));
    EXPECT_EQ(vm.resultBanner(), (Banner{"mac-1: restart completed.", false}));
    const auto restarted = servicePID(m.sandbox(), "mac-1");
    ASSERT_TRUE(restarted.has_value());
    // A new pid tells a real restart from an action that left the old process running.
    EXPECT_NE(restarted, started);
    EXPECT_EQ(vm.screen(), PopoverViewModel::Screen::popover());
    m.expectSecretsKept();
}

// A dropped runner may normally go to the Trash, but not when its folder is reached through a
// link. The refusal must leave the folder where it is.
TEST(CoordinatorOnAMachine, ADroppedRunnerReachedThroughALinkIsStillNotMovedToTheTrash)
{
    sim::RunnerSpec linked = runnerNamed("mac-1");
    // The service names the folder by this linked path, while the real folder lies elsewhere.
    // Together with `registered = false` this gives a runner that is both linked and dropped.
    linked.linkedAs = "links/mac-1";
    linked.registered = false;
    sim::ScenarioSpec spec{"linked-dropped", "a dropped runner whose service names its folder through a link", {}, {},
                           true, std::nullopt};
    spec.runners = {linked};
    CoordinatorOnMachine m(spec);
    PopoverViewModel& vm = m.viewModel();
    // Waits until GitHub's answer has marked the runner as unregistered, as that is what makes it
    // a dropped one.
    ASSERT_TRUE(m.refreshUntil([&] { return vm.runners().size() == 1 && vm.unregisteredRunners().size() == 1; }))
        << m.describe();
    const RunnerSnapshot runner = m.snapshot("mac-1");

    m.run(vm.remove(runner));

    // The banner's second field is true for this refusal and false in the tests where the action
    // succeeds.
    EXPECT_EQ(vm.resultBanner(), (Banner{"Could not remove mac-1: a symbolic link lies on the way to its folder.", true}));
    // `canonical` throws when the path does not resolve, so this checks that the link still leads
    // to a folder as well as that `.runner` is in it.
    EXPECT_TRUE(fs::exists(fs::canonical(runner.rootURL) / ".runner"));
    EXPECT_FALSE(fs::exists(m.sandbox().paths().dataHome() / "Trash" / "files" / "mac-1"));
    m.expectSecretsKept();
}

// The folder is moved, not deleted, and the service's plist goes away with it.
TEST(CoordinatorOnAMachine, RemovingTheDroppedRunnerPutsItsFolderInTheTrashAndItsPlistIsGone)
{
    CoordinatorOnMachine m("dropped");
    PopoverViewModel& vm = m.viewModel();
    // The disk usage is part of the condition because the expected banner text quotes it.
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1 && m.snapshot("mac-1").diskUsage; })) << m.describe();
    // A copy, because the runner is gone from the view model after the removal while its folder,
    // label and size are still needed.
    const RunnerSnapshot runner = m.snapshot("mac-1");
    const fs::path plist = m.sandbox().paths().launchAgents() / (*runner.launchAgentLabel + ".plist");
    // The plist must exist first, or its absence at the end would prove nothing.
    ASSERT_TRUE(fs::exists(plist));

    m.run(vm.remove(runner));

    // The size is that of the whole folder, not just the reclaimable part, since all of it is
    // moved.
    const std::string size = RunnerFormatting::formatSize(runner.diskUsage->totalBytes());
    EXPECT_EQ(vm.resultBanner(), (Banner{"Moved mac-1 to the Trash (" + size + "). Empty the Trash to free space.", false}));
    EXPECT_FALSE(fs::exists(runner.rootURL));
    // On Linux the desktop Trash keeps moved items under `Trash/files` in the user's data folder.
    // Finding `.runner` there shows that the contents came along.
    EXPECT_TRUE(fs::exists(m.sandbox().paths().dataHome() / "Trash" / "files" / "mac-1" / ".runner"));
    EXPECT_FALSE(fs::exists(plist));
    EXPECT_FALSE(hasName(vm.runners(), "mac-1"));
    m.expectSecretsKept();
}

// Goes from the label text offered to the user, through an edit, to what GitHub lists afterwards
// and the `config.sh` runs that led there.
TEST(CoordinatorOnAMachine, ReinstatingTheDroppedRunnerRegistersItAgainWithTheConfirmedLabels)
{
    CoordinatorOnMachine m("dropped");
    PopoverViewModel& vm = m.viewModel();
    ASSERT_TRUE(m.refreshUntil([&] { return vm.unregisteredRunners().size() == 1; })) << m.describe();
    const RunnerSnapshot runner = m.snapshot("mac-1");
    // Fills the label text for this runner. It must come before the edit below, which replaces
    // that text, and the reinstatement then registers what the text holds.
    vm.beginReinstate(runner);
    EXPECT_EQ(vm.reinstateLabelsText(), "self-hosted, macOS, ARM64, mac-1");
    vm.setReinstateLabelsText("self-hosted, macOS, ARM64, mac-1, gpu");

    m.run(vm.reinstate(runner));

    EXPECT_EQ(vm.resultBanner(), (Banner{"Reinstated mac-1 on octo-org/build-tools.", false}));
    // Asked through gh directly, so the check does not depend on the view model's own idea of the
    // registration.
    const auto listed = gitHubRunners(m.sandbox(), "octo-org/build-tools");
    // `at` throws for an unknown name, so a missing runner has to end the test here with a plain
    // failure.
    ASSERT_TRUE(listed.count("mac-1"));
    for (const char* label : {"self-hosted", "macOS", "ARM64", "mac-1", "gpu"})
        EXPECT_NE(std::find(listed.at("mac-1").begin(), listed.at("mac-1").end(), label), listed.at("mac-1").end())
            << label;
    EXPECT_EQ(m.snapshot("mac-1").isRegisteredOnGitHub, true);
    // The new registration's files, and none of the old one's set aside.
    for (const char* name : {".runner", ".credentials", ".credentials_rsaparams"}) {
        EXPECT_TRUE(fs::exists(runner.rootURL / name)) << name;
        EXPECT_FALSE(fs::exists(runner.rootURL / (std::string(name) + ".set-aside"))) << name;
    }
    // The service is installed, so the token removal is refused and the local one follows.
    std::vector<std::vector<std::string>> configRuns;
    // Only the first two arguments of each run are kept, enough to tell the kinds apart. `min`
    // keeps the end in range for a shorter list: the first removal has just `remove`, which also
    // shows that its token was not passed as an argument.
    for (const CommandSpec& spec : m.commands())
        if (spec.executableURL.filename() == "config.sh")
            configRuns.push_back({spec.arguments.begin(), spec.arguments.begin() + std::min<std::size_t>(2, spec.arguments.size())});
    EXPECT_EQ(configRuns, (std::vector<std::vector<std::string>>{{"remove"}, {"remove", "--local"}, {"--unattended", "--url"}}));
    EXPECT_TRUE(m.refreshUntil([&] { return m.snapshot("mac-1").localState.isIdle(); })) << m.describe();
    // Two tokens for three runs of `config.sh`.
    EXPECT_EQ(m.tokensHandedOut().size(), 2u);
    m.expectSecretsKept();
}

// One way the GitHub check can fail: the scenario that brings it about, and the error and texts
// expected from it.
struct GitHubFailureRow {
    const char* name;
    std::string scenario;
    bool ghInstalled;
    GitHubError error;
    std::string footer;
    // No value means that no banner is shown; the footer then carries the only text.
    std::optional<std::string> bannerTitle;
};
CORVANE_TABLE_CASE_PRINTS(GitHubFailureRow, row.name)

class CoordinatorGitHubFailure : public ::testing::TestWithParam<GitHubFailureRow> {};

// A single full refresh must settle the status, even when gh hangs, so nothing is polled here.
TEST_P(CoordinatorGitHubFailure, EachKindGivesItsStatusAndTexts)
{
    const GitHubFailureRow& row = GetParam();
    CoordinatorOnMachine m(row.scenario, {row.ghInstalled});

    m.fullRefresh();

    EXPECT_EQ(m.viewModel().gitHubCheckStatus(), Status::unknown(row.error));
    EXPECT_EQ(m.viewModel().gitHubFooterText(), row.footer);
    EXPECT_EQ(m.viewModel().gitHubBannerTitle(), row.bannerTitle);
    // A failed check says nothing about registration, so no runner may be presented as dropped
    // because of it.
    EXPECT_TRUE(m.viewModel().unregisteredRunners().empty());
    m.expectSecretsKept();
}

// Defined above the suite because objects at namespace scope in one file are initialised in order,
// so the string exists before anything below uses it.
const std::string repo = "octo-org/build-tools";

// Several causes share one result: an unauthorized answer counts as signed out, a repository that
// is not found as missing admin rights, and a hanging gh as a network error. The two `other`
// errors give no banner. The row names become test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    All, CoordinatorGitHubFailure,
    ::testing::Values(
        GitHubFailureRow{"ghNotInstalled", "idle", false, GitHubError::ghNotInstalled(), "Install gh",
                         "gh CLI is not installed"},
        GitHubFailureRow{"signedOut", "github-signed-out", true, GitHubError::signedOut(), "Sign in to gh",
                         "GitHub account not connected"},
        GitHubFailureRow{"unauthorized", "github-unauthorized", true, GitHubError::signedOut(), "Sign in to gh",
                         "GitHub account not connected"},
        GitHubFailureRow{"needsAdmin", "github-needs-admin", true, GitHubError::needsAdmin(repo), "Needs admin",
                         "Needs admin on " + repo},
        GitHubFailureRow{"notFound", "github-not-found", true, GitHubError::needsAdmin(repo), "Needs admin",
                         "Needs admin on " + repo},
        GitHubFailureRow{"rateLimited", "github-rate-limited", true, GitHubError::rateLimited(),
                         "GitHub: rate limited", "GitHub API rate limit reached"},
        GitHubFailureRow{"rateLimited403", "github-rate-limited-403", true, GitHubError::rateLimited(),
                         "GitHub: rate limited", "GitHub API rate limit reached"},
        GitHubFailureRow{"serverError", "github-server-error", true, GitHubError::other("gh exited with 1"),
                         "GitHub: unknown", std::nullopt},
        GitHubFailureRow{"connectionError", "github-connection-error", true, GitHubError::networkError(),
                         "GitHub: unknown", "GitHub unreachable"},
        GitHubFailureRow{"hang", "github-hang", true, GitHubError::networkError(), "GitHub: unknown",
                         "GitHub unreachable"},
        GitHubFailureRow{"notJSON", "github-not-json", true, GitHubError::other("Invalid JSON from GitHub"),
                         "GitHub: unknown", std::nullopt}),
    [](const ::testing::TestParamInfo<GitHubFailureRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace corvane::e2e
