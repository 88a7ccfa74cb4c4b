/*
 * Runs CleanupGuard::validate against an in-memory runner folder and compares each verdict with an
 * expected refusal reason or an approval. Most cases are rows of one table: check turns a row into
 * the guard's input, and the row's defaults describe a folder that may be cleaned, so a row spells
 * out just what departs from that. The other tests start from the same folder, then make reads
 * fail, change log times or configure another work folder name. Expected reasons also fix the
 * order of the checks, because a target with several faults must be refused for the first one.
 */
#include "safety/CleanupGuard.h"

#include "InMemoryFileSystem.h"
#include "SafetyFixtures.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::IdentityCase;
using testing::InsideCase;
using testing::home;
using testing::processAt;
using CleanupRefusal = CleanupRefusalReason;

const std::string root = home + "/actions-runner";

// Lays out one runner folder with both deletable and protected entries, plus links that lead out
// of it. The logs dated 20240102 are the newest well-formed ones of their kind. Changing a name or
// date here changes what the rows below expect.
void runnerFolder(testing::InMemoryFileSystem& fs)
{
    fs.addFile(root + "/.runner", 1, "{}")
        .addFile(root + "/.credentials", 1, "secret")
        .addFile(root + "/_work/_tool/node/18/bin/node", 100)
        .addFile(root + "/_work/_actions/actions/checkout/v4/action.yml", 10)
        .addFile(root + "/_work/_temp/job.sh", 10)
        .addFile(root + "/_work/_PipelineMapping/x", 1)
        .addFile(root + "/_work/my-repo/my-repo/src/main.c", 10)
        .addFile(root + "/_work/.hidden-repo/file", 10)
        .addLink(root + "/_work/linked", "/outside")
        .addLink(root + "/_work/_temp/tmp-link", "/outside")
        .addFile(root + "/_diag/Runner_20240101-000000-utc.log", 10)
        .addFile(root + "/_diag/Runner_20240102-000000-utc.log", 10)
        .addFile(root + "/_diag/Worker_20240101-000000-utc.log", 10)
        .addFile(root + "/_diag/Worker_20240102-000000-utc.log", 10)
        .addFile(root + "/_diag/Runner_zzz.log", 1)
        .addFile(root + "/_diag/Worker_20241301-000000-utc.log", 1)
        .addFile(root + "/_diag/folder.log/kept", 1)
        .addLink(root + "/_diag/link.log", "/outside/precious")
        .addFile(root + "/_diag/notes.txt", 1)
        .addFile(root + "/_diag/pages/x.log", 1)
        .addFile(root + "/bin/Runner.Worker", 1)
        .addFile(root + "/bin/Runner.Listener", 1)
        .addFile(root + "/config.sh", 1)
        .addFile("/outside/precious", 1)
        .addFolder(home + "/not-a-runner/_work/my-repo")
        .addLink(home + "/via-link", home);
}

// The table fills this by position, so the order of the members matters: a new one belongs at the
// end, with a default, or the existing rows would shift their values into the wrong members.
struct CleanupRow {
    const char* name;
    std::string target; // below the runner folder unless absolute
    std::optional<CleanupRefusal> expected; // nothing: approved
    // Targets in the work folder need a stopped service. An old log does not, and the table has a
    // row approving one while the service runs.
    bool serviceStopped = true;
    std::vector<ProcessInfoSnapshot> processes = {};
    IdentityCase identity = IdentityCase::matching;
    std::string rootURL = root;
    // Separate from the process list: the guard is also given an answer about who works inside the
    // folder. An unjudged answer leads to processesUnknown, even for an old log.
    InsideCase inside = InsideCase::nobody;
};

// Produces the identity the caller claims to have seen earlier. The changed case keeps the device
// and adds one to the file number, so device 1, file 7 becomes device 1, file 8, and a guard
// comparing devices alone would miss it.
std::optional<FileIdentity> identityFor(IdentityCase identityCase, FileIdentity real)
{
    switch (identityCase) {
    case IdentityCase::matching: return real;
    case IdentityCase::absent: return std::nullopt;
    case IdentityCase::changed: return FileIdentity{real.deviceID, real.fileID + 1};
    }
    // Reached only when no case matched; without it control would run off the end of a function
    // that must return a value.
    return std::nullopt;
}

// Reads neither the row's name nor its expected reason, so callers may leave those empty.
CleanupVerdict check(const CleanupRow& row, const testing::InMemoryFileSystem& fs)
{
    // A leading slash marks an absolute target. Anything else is placed below the runner folder:
    // "_work/gone" becomes root + "/_work/gone".
    std::string target = row.target.starts_with("/") ? row.target : root + "/" + row.target;
    // The identity and the answer are taken from root even when the row names another rootURL.
    // That lets a root reached through a link still match the real folder. Rows whose root is a
    // different folder get an identity that does not belong to it, and they rely on the .runner
    // check coming before the identity check.
    CleanupCheckInput input{target, row.rootURL, "_work", identityFor(row.identity, fs.fileIdentity(root)),
                            row.processes, row.serviceStopped, testing::answerFor(row.inside, fs.fileIdentity(root))};
    return CleanupGuard::validate(input, fs);
}

// Begins with all the characters of root, so a plain text prefix test would take it for the runner
// folder's inside. It stands before the table because the rows read it while being initialised,
// and that happens in order of definition within a file.
const std::string sibling = home + "/actions-runner2";

// A target written with dots is judged by the path it comes to:
// "_diag/./Worker_20240102-000000-utc.log" is refused as the newest log, not as an unknown path. A
// log whose name starts like a runner or worker log but carries no valid time is refused as newest
// too, since its age cannot be told. The rows on order combine several faults: "service before
// busy" has a running service and a running worker, and must report the service. Together they fix
// the order .runner, identity, section, link, service, busy.
const std::vector<CleanupRow> cleanupRows = {
    // The folder itself and its immediate entries.
    {"runner folder", root, CleanupRefusal::outsideAllowedSection},
    {"runner folder with slash", root + "/", CleanupRefusal::outsideAllowedSection},
    {"work folder itself", "_work", CleanupRefusal::outsideAllowedSection},
    {".runner", ".runner", CleanupRefusal::outsideAllowedSection},
    {"secret file", ".credentials", CleanupRefusal::outsideAllowedSection},
    {"dot-dot to a secret", "_work/../.credentials", CleanupRefusal::outsideAllowedSection},
    {"dot-dot out of the folder", "_work/../../actions-runner2/_work/x", CleanupRefusal::outsideAllowedSection},
    {"dot-dot to the work folder", "_work/my-repo/..", CleanupRefusal::outsideAllowedSection},
    {"dot inside", "_work/./_tool", CleanupRefusal::outsideAllowedSection},
    {"outside the folder", "/outside/precious", CleanupRefusal::outsideAllowedSection},
    {"sibling folder sharing the name's start", sibling + "/_work/my-repo", CleanupRefusal::outsideAllowedSection},
    {"program folder", "bin/Runner.Worker", CleanupRefusal::outsideAllowedSection},
    {"script", "config.sh/x", CleanupRefusal::outsideAllowedSection},
    // Section rules of the work folder.
    {"tool cache folder", "_work/_tool", CleanupRefusal::outsideAllowedSection},
    {"tool cache entry", "_work/_tool/node", std::nullopt},
    {"deep tool cache entry", "_work/_tool/node/18/bin/node", std::nullopt},
    {"actions folder", "_work/_actions", CleanupRefusal::outsideAllowedSection},
    {"actions entry", "_work/_actions/actions", std::nullopt},
    {"temp folder", "_work/_temp", CleanupRefusal::outsideAllowedSection},
    {"temp entry", "_work/_temp/job.sh", std::nullopt},
    {"bookkeeping folder", "_work/_PipelineMapping", CleanupRefusal::outsideAllowedSection},
    {"bookkeeping entry", "_work/_PipelineMapping/x", CleanupRefusal::outsideAllowedSection},
    {"case differs from _tool", "_work/_Tool/x", CleanupRefusal::outsideAllowedSection},
    {"checkout", "_work/my-repo", std::nullopt},
    {"deep checkout file", "_work/my-repo/my-repo/src/main.c", std::nullopt},
    {"hidden checkout", "_work/.hidden-repo", std::nullopt},
    {"checkout that vanished", "_work/gone", std::nullopt},
    {"work folder named differently", "_Work/my-repo", CleanupRefusal::outsideAllowedSection},
    // Links on the way; the target itself may be a link.
    {"link as the target", "_work/linked", std::nullopt},
    {"through a link", "_work/linked/precious", CleanupRefusal::symlinkInPath},
    {"temp link as the target", "_work/_temp/tmp-link", std::nullopt},
    {"through a temp link", "_work/_temp/tmp-link/precious", CleanupRefusal::symlinkInPath},
    // Logs.
    {"old runner log", "_diag/Runner_20240101-000000-utc.log", std::nullopt},
    {"old worker log", "_diag/Worker_20240101-000000-utc.log", std::nullopt},
    {"newest runner log", "_diag/Runner_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
    {"newest worker log", "_diag/Worker_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
    {"newest log written with a dot", "_diag/./Worker_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
    {"runner log name without the runner's form", "_diag/Runner_zzz.log", CleanupRefusal::newestDiagLog},
    {"worker log name with an impossible date", "_diag/Worker_20241301-000000-utc.log", CleanupRefusal::newestDiagLog},
    {"folder named like a log", "_diag/folder.log", CleanupRefusal::outsideAllowedSection},
    {"link named like a log", "_diag/link.log", CleanupRefusal::outsideAllowedSection},
    {"log in a sub-folder", "_diag/pages/x.log", CleanupRefusal::outsideAllowedSection},
    {"log folder itself", "_diag", CleanupRefusal::outsideAllowedSection},
    {"not a log", "_diag/notes.txt", CleanupRefusal::outsideAllowedSection},
    // The service.
    {"checkout with the service running", "_work/my-repo", CleanupRefusal::serviceStillRunning, false},
    {"tool with the service running", "_work/_tool/node", CleanupRefusal::serviceStillRunning, false},
    {"old log with the service running", "_diag/Runner_20240101-000000-utc.log", std::nullopt, false},
    // Processes.
    {"worker running", "_work/my-repo", CleanupRefusal::runnerBusy, true, {processAt(root + "/bin/Runner.Worker")}},
    {"worker written with dots", "_work/my-repo", CleanupRefusal::runnerBusy, true,
     {processAt(root + "/bin/../bin/./Runner.Worker")}},
    {"listener working in the folder", "_work/my-repo", CleanupRefusal::runnerBusy, true,
     {processAt(root + "/bin/Runner.Listener", root)}, IdentityCase::matching, root, InsideCase::shell},
    {"shell working inside", "_diag/Runner_20240101-000000-utc.log", CleanupRefusal::runnerBusy, true, {},
     IdentityCase::matching, root, InsideCase::shell},
    {"a process the table could not judge", "_work/my-repo", CleanupRefusal::processesUnknown, true, {},
     IdentityCase::matching, root, InsideCase::unjudged},
    {"an old log with a process not judged", "_diag/Runner_20240101-000000-utc.log", CleanupRefusal::processesUnknown,
     true, {}, IdentityCase::matching, root, InsideCase::unjudged},
    {"a shell found though not every process was judged", "_work/my-repo", CleanupRefusal::runnerBusy, true, {},
     IdentityCase::matching, root, InsideCase::shellAndUnjudged},
    {"an answer about another folder", "_work/my-repo", CleanupRefusal::processesUnknown, true, {},
     IdentityCase::matching, root, InsideCase::aboutAnotherFolder},
    {"a path naming the folder is not an answer", "_work/my-repo", CleanupRefusal::processesUnknown, true,
     {processAt("/bin/bash", root + "/_work/my-repo/src")}, IdentityCase::matching, root, InsideCase::unjudged},
    {"listener elsewhere", "_work/my-repo", std::nullopt, true, {processAt(root + "/bin/Runner.Listener", "/")}},
    {"worker of a sibling folder", "_work/my-repo", std::nullopt, true,
     {processAt(sibling + "/bin/Runner.Worker", sibling)}},
    {"worker outside any folder", "_work/my-repo", std::nullopt, true, {processAt("/usr/bin/Runner.Worker")}},
    {"process without a working directory", "_work/my-repo", std::nullopt, true, {processAt("")}},
    // Identity.
    {"no expected identity", "_work/my-repo", CleanupRefusal::identityMismatch, true, {}, IdentityCase::absent},
    {"changed identity", "_work/my-repo", CleanupRefusal::identityMismatch, true, {}, IdentityCase::changed},
    // The runner folder's own path is resolved; the target's is not.
    {"root through a link, target resolved", "_work/my-repo", std::nullopt, true, {}, IdentityCase::matching,
     home + "/via-link/actions-runner"},
    {"root and target through a link", home + "/via-link/actions-runner/_work/my-repo",
     CleanupRefusal::outsideAllowedSection, true, {}, IdentityCase::matching, home + "/via-link/actions-runner"},
    {"root written with dots", "_work/my-repo", std::nullopt, true, {}, IdentityCase::matching,
     home + "/x/../actions-runner/."},
    {"folder without .runner", home + "/not-a-runner/_work/my-repo", CleanupRefusal::missingDotRunner, true, {},
     IdentityCase::matching, home + "/not-a-runner"},
    {"missing folder", home + "/gone/_work/my-repo", CleanupRefusal::missingDotRunner, true, {}, IdentityCase::matching,
     home + "/gone"},
    // Order: the first failing check decides.
    {"missing .runner before identity", home + "/not-a-runner/x/y", CleanupRefusal::missingDotRunner, false,
     {processAt(root + "/bin/Runner.Worker")}, IdentityCase::absent, home + "/not-a-runner"},
    {"identity before section", ".credentials", CleanupRefusal::identityMismatch, false, {}, IdentityCase::changed},
    {"section before service and busy", "_work/_PipelineMapping/x", CleanupRefusal::outsideAllowedSection, false,
     {processAt(root + "/bin/Runner.Worker")}},
    {"link before service and busy", "_work/linked/precious", CleanupRefusal::symlinkInPath, false,
     {processAt(root + "/bin/Runner.Worker")}},
    {"service before busy", "_work/my-repo", CleanupRefusal::serviceStillRunning, false,
     {processAt(root + "/bin/Runner.Worker")}},
    {"newest log before busy", "_diag/Worker_20240102-000000-utc.log", CleanupRefusal::newestDiagLog, true,
     {processAt(root + "/bin/Runner.Worker")}},
};

// One file system serves all rows, so the recorded calls checked at the end cover the whole table.
TEST(CleanupGuard, RefusesOrApprovesEachTargetForTheFirstFailingCheck)
{
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    for (const CleanupRow& row : cleanupRows) {
        CleanupVerdict verdict = check(row, fs);
        EXPECT_EQ(verdict.refusalReason(), row.expected) << row.name;
        // Checked apart from the reason, so that a verdict carrying no reason and yet not approved
        // would also fail.
        EXPECT_EQ(verdict.isApproved(), !row.expected) << row.name;
    }
    // The guard must decide without reading file contents; the fixture puts a .credentials file in
    // the folder, and no verdict may depend on opening it or any other file.
    for (const auto& call : fs.calls())
        EXPECT_NE(call.operation, "readData") << call.path;
}

TEST(CleanupGuard, ALogFolderThatCannotBeListedKeepsEveryLog)
{
    // Listed at plan time, unlistable at delete time: the log being written cannot be told apart.
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    // Fails only after the layout is in place, and only for the log folder, so the .runner and
    // identity checks still pass and the refusal comes from the log rules.
    fs.failReads(root + "/_diag");
    // The last name was never added and belongs to neither kind of log. It is refused all the
    // same, because without a listing no log can be shown to be old.
    for (const char* log : {"_diag/Runner_20240101-000000-utc.log", "_diag/Runner_20240102-000000-utc.log",
                            "_diag/other.log"})
        EXPECT_EQ(check({log, log, {}}, fs), CleanupVerdict::refused(CleanupRefusal::newestDiagLog)) << log;
    // The unreadable log folder must not block the work folder, whose rules do not need the log
    // listing.
    EXPECT_TRUE(check({"", "_work/my-repo", {}}, fs).isApproved());
}

TEST(CleanupGuard, KeepsTheLogModifiedLastWhenANameIsDatedAhead)
{
    // Logs left from a wrong clock, or a name dated ahead, outrank the log being written by name.
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    // The names dated ahead get the earlier modification time, 100 seconds against 200 for the
    // logs dated 20240102. Newest by name and newest by time are thus different files for both
    // kinds.
    fs.addFile(root + "/_diag/Runner_29991231-235959-utc.log", 1)
        .addFile(root + "/_diag/Worker_20301231-000000-utc.log", 1)
        .setModificationTime(root + "/_diag/Runner_29991231-235959-utc.log", dateFromSecondsSince1970(100))
        .setModificationTime(root + "/_diag/Worker_20301231-000000-utc.log", dateFromSecondsSince1970(100))
        .setModificationTime(root + "/_diag/Runner_20240102-000000-utc.log", dateFromSecondsSince1970(200))
        .setModificationTime(root + "/_diag/Worker_20240102-000000-utc.log", dateFromSecondsSince1970(200));
    // Both candidates of each kind are kept: Runner_29991231 wins by name, Runner_20240102 by
    // modification time. Only the logs dated 20240101, which win by neither, may go. Trusting the
    // name alone would release the log still being written.
    const CleanupRow logRows[] = {
        {"runner log dated ahead", "_diag/Runner_29991231-235959-utc.log", CleanupRefusal::newestDiagLog},
        {"runner log being written", "_diag/Runner_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
        {"worker log from a wrong clock", "_diag/Worker_20301231-000000-utc.log", CleanupRefusal::newestDiagLog},
        {"worker log being written", "_diag/Worker_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
        {"old runner log", "_diag/Runner_20240101-000000-utc.log", std::nullopt},
        {"old worker log", "_diag/Worker_20240101-000000-utc.log", std::nullopt},
    };
    for (const CleanupRow& row : logRows)
        EXPECT_EQ(check(row, fs).refusalReason(), row.expected) << row.name;
}

TEST(CleanupGuard, AnUnreadableIdentityRefuses)
{
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    // The identity has to be taken before reads of the root are made to fail, so that the input
    // holds a correct one and the failure strikes only inside validate. The answer about processes
    // is left out because the identity check refuses first.
    CleanupCheckInput input{root + "/_work/my-repo", root, "_work", fs.fileIdentity(root), {}, true};
    fs.failReads(root);
    // An identity that cannot be read counts as a mismatch: failing to check must never turn into
    // an approval.
    EXPECT_EQ(CleanupGuard::validate(input, fs), CleanupVerdict::refused(CleanupRefusal::identityMismatch));
}

TEST(CleanupGuard, HonoursTheConfiguredWorkFolderName)
{
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    // Stands beside the "_work" folder of the fixture, so both exist on disk and only the
    // configured name decides between them.
    fs.addFolder(root + "/w/repo");
    auto verdictFor = [&](const std::string& target) {
        // Approval is expected here, so the input needs an answer that nobody works inside; the
        // tests that expect an earlier refusal can omit it.
        CleanupCheckInput input{root + "/" + target, root, "w", fs.fileIdentity(root), {}, true,
                                testing::answerFor(InsideCase::nobody, fs.fileIdentity(root))};
        return CleanupGuard::validate(input, fs);
    };
    EXPECT_TRUE(verdictFor("w/repo").isApproved());
    // The table approves this same target when the work folder is named "_work"; with "w"
    // configured it is an ordinary entry of the runner folder and outside every section.
    EXPECT_EQ(verdictFor("_work/my-repo"), CleanupVerdict::refused(CleanupRefusal::outsideAllowedSection));
}

// A configured name that matches one of the runner's own folders must not open that folder to the
// checkout rule, under which nearly any entry below the work folder could be deleted.
TEST(CleanupGuard, AWorkFolderThatIsOneOfTheRunnersOwnEntriesIsNeverTakenForOne)
{
    struct WorkFolderRow {
        const char* name;
        std::string workFolderName;
        std::string target;
        CleanupRefusal expected;
    };
    // The match ignores case ("Bin") and covers versioned copies ("externals.2.311.0"). With
    // "_diag" configured the log rules still hold: the newest log is refused as newestDiagLog, not
    // approved as a checkout.
    const WorkFolderRow workFolderRows[] = {
        {"the programs", "bin", "bin/Runner.Worker", CleanupRefusal::outsideAllowedSection},
        {"the programs in other case", "Bin", "Bin/Runner.Worker", CleanupRefusal::outsideAllowedSection},
        {"a versioned copy of the tools", "externals.2.311.0", "externals.2.311.0/node20",
         CleanupRefusal::outsideAllowedSection},
        {"the logs", "_diag", "_diag/Runner_20240102-000000-utc.log", CleanupRefusal::newestDiagLog},
        {"the logs' sub-folder", "_diag", "_diag/pages", CleanupRefusal::outsideAllowedSection},
    };
    testing::InMemoryFileSystem fs;
    runnerFolder(fs);
    for (const WorkFolderRow& row : workFolderRows) {
        // No answer about processes is given, since the section and newest-log refusals expected
        // here are decided before processes are looked at.
        CleanupCheckInput input{root + "/" + row.target, root, row.workFolderName, fs.fileIdentity(root), {}, true};
        EXPECT_EQ(CleanupGuard::validate(input, fs), CleanupVerdict::refused(row.expected)) << row.name;
    }
}

} // namespace
} // namespace corvane
