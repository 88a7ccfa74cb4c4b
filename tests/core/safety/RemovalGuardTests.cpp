/*
 * Checks which folders the removal guard lets the app delete, and which reason it gives when it
 * refuses. A fake disk is laid out once per test, and a table of rows is turned into guard inputs:
 * a path, an expected identity, the state on GitHub, the service flag, process records and an
 * answer about who works inside the folder. The first test compares verdicts with the table, whose
 * last rows fail several checks at once to pin the order of the checks. The other two tests look
 * at an identity that cannot be read and at the exact paths asked about links.
 */
#include "safety/RemovalGuard.h"

#include "InMemoryFileSystem.h"
#include "SafetyFixtures.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::IdentityCase;
using testing::InsideCase;
using testing::home;
using testing::processAt;
using RemovalRefusal = RemovalRefusalReason;

// Resolves to /home/u/actions-runner, directly below home, so only one path component has to be
// tested for links.
const std::string runner = home + "/actions-runner";

// Lays out the disk shared by the tests. The protected folders, home itself and /srv/runner get a
// .runner file on purpose: without it a refusal could come from the missing file instead of the
// location. The folder not-a-runner lacks one for the opposite reason. The links cover both
// shapes, a linked parent (runners) and a linked runner folder (linked-runner).
void machine(testing::InMemoryFileSystem& fs)
{
    fs.addFile(runner + "/.runner")
        .addFile(runner + "/bin/Runner.Listener")
        .addFile(home + "/Documents/actions-runner/.runner")
        .addFile(home + "/Library/.runner")
        .addFile(home + "/Documents/.runner")
        .addFile(home + "/Desktop/.runner")
        .addFile(home + "/Downloads/.runner")
        .addFile(home + "/Applications/.runner")
        .addFile(home + "/documents/.runner")
        .addFile(home + "/.runner")
        .addFile("/srv/runner/.runner")
        .addFile("/mnt/disk/runners/ci/.runner")
        .addLink(home + "/runners", "/mnt/disk/runners")
        .addLink(home + "/linked-runner", runner)
        .addFolder(home + "/not-a-runner");
}

// The one GitHub state in this table that lets a removal go on; registered and unknown are both
// refused.
GitHubRunnerState dropped() { return GitHubRunnerState::unregistered(); }

// One case of the table. The fields from gitHubState on default to values that pass, so a row
// spells out only what it breaks. Rows are filled by position, so reordering or inserting a field
// shifts the meaning of the existing rows.
struct RemovalRow {
    const char* name;
    std::string rootURL;
    std::optional<RemovalRefusal> expected; // nothing: approved
    GitHubRunnerState gitHubState = dropped();
    bool serviceInstalled = false;
    std::vector<ProcessInfoSnapshot> processes = {};
    IdentityCase identity = IdentityCase::matching;
    InsideCase inside = InsideCase::nobody;
};

// Reads the folder's identity from the fake disk. A path whose identity cannot be read yields a
// default identity instead of ending the test, so such a row still reaches the guard and gets its
// verdict there.
FileIdentity realIdentity(const RemovalRow& row, const testing::InMemoryFileSystem& fs)
{
    try {
        return fs.fileIdentity(row.rootURL);
    } catch (...) {
        return {};
    }
}

// Derives the identity the caller claims to expect. Absent gives no expectation at all, while
// changed adds one to the real file ID, as if another folder now stood at the same path.
std::optional<FileIdentity> identityFor(const RemovalRow& row, const testing::InMemoryFileSystem& fs)
{
    if (row.identity == IdentityCase::absent)
        return std::nullopt;
    FileIdentity real = realIdentity(row, fs);
    if (row.identity == IdentityCase::changed)
        ++real.fileID;
    return real;
}

// Gives /home/u/actions-runner2, which starts with the runner's whole path as text. A plain prefix
// comparison would count its processes as the runner's; the sibling row expects approval.
const std::string siblingRunner = runner + "2";

// The process rows separate two sources. An executable path below the folder is enough to refuse,
// even when the answer reports nobody inside. A working directory in a process record is not: zsh
// recorded in the runner folder with an unjudged answer gives processesUnknown, not
// processUsingFolder. A shell that was found outweighs processes that could not be judged. An
// answer about another folder, with its file ID 7 higher, counts as no answer, even when no
// identity was expected.
const std::vector<RemovalRow> removalRows = {
    {"dropped runner", runner, std::nullopt},
    {"dropped runner written with dots", home + "/x/../actions-runner/.", std::nullopt},
    // GitHub and the service.
    {"still registered", runner, RemovalRefusal::notUnregisteredOnGitHub, GitHubRunnerState::registered(false, false,
                                                                                                        {})},
    {"GitHub unreachable", runner, RemovalRefusal::notUnregisteredOnGitHub,
     GitHubRunnerState::unknown(GitHubError::networkError())},
    {"service installed", runner, RemovalRefusal::serviceStillInstalled, dropped(), true},
    // Location.
    {"home folder", home, RemovalRefusal::protectedLocation},
    {"home folder with slash", home + "/", RemovalRefusal::protectedLocation},
    {"file-system root", "/", RemovalRefusal::protectedLocation},
    {"outside home", "/srv/runner", RemovalRefusal::protectedLocation},
    {"dot-dot out of home", home + "/../../srv/runner", RemovalRefusal::protectedLocation},
    {"sibling of home sharing its name's start", "/home/u2/actions-runner", RemovalRefusal::protectedLocation},
    {"Library", home + "/Library", RemovalRefusal::protectedLocation},
    {"Documents", home + "/Documents", RemovalRefusal::protectedLocation},
    {"Desktop", home + "/Desktop", RemovalRefusal::protectedLocation},
    {"Downloads", home + "/Downloads", RemovalRefusal::protectedLocation},
    {"Applications", home + "/Applications", RemovalRefusal::protectedLocation},
    {"Documents written with dots", home + "/actions-runner/../Documents", RemovalRefusal::protectedLocation},
    {"runner under Documents", home + "/Documents/actions-runner", std::nullopt},
    {"name differing in case", home + "/documents", std::nullopt},
    // Links.
    {"folder on a linked disk", home + "/runners/ci", RemovalRefusal::symlinkInPath},
    {"folder that is a link", home + "/linked-runner", RemovalRefusal::symlinkInPath},
    // A runner folder, the same one.
    {"no .runner", home + "/not-a-runner", RemovalRefusal::missingDotRunner},
    {"missing folder", home + "/gone", RemovalRefusal::missingDotRunner},
    {"no expected identity", runner, std::nullopt, dropped(), false, {}, IdentityCase::absent},
    {"replaced folder", runner, RemovalRefusal::identityMismatch, dropped(), false, {}, IdentityCase::changed},
    // Processes.
    {"terminal in the folder", runner, RemovalRefusal::processUsingFolder, dropped(), false, {processAt("/bin/zsh",
                                                                                                        runner)},
     IdentityCase::matching, InsideCase::shell},
    {"editor deep inside", runner, RemovalRefusal::processUsingFolder, dropped(), false, {}, IdentityCase::matching,
     InsideCase::shell},
    {"a process the table could not judge", runner, RemovalRefusal::processesUnknown, dropped(), false, {},
     IdentityCase::matching, InsideCase::unjudged},
    {"a shell found though not every process was judged", runner, RemovalRefusal::processUsingFolder, dropped(), false,
     {}, IdentityCase::matching, InsideCase::shellAndUnjudged},
    {"an answer about another folder", runner, RemovalRefusal::processesUnknown, dropped(), false, {},
     IdentityCase::matching, InsideCase::aboutAnotherFolder},
    {"an answer without an expected identity is tied by the folder's own", runner, RemovalRefusal::processesUnknown,
     dropped(), false, {}, IdentityCase::absent, InsideCase::aboutAnotherFolder},
    {"a path naming the folder is not an answer", runner, RemovalRefusal::processesUnknown, dropped(), false,
     {processAt("/bin/zsh", runner)}, IdentityCase::matching, InsideCase::unjudged},
    {"program from the folder", runner, RemovalRefusal::processUsingFolder, dropped(), false,
     {processAt(runner + "/bin/Runner.Listener", "/")}},
    {"another user's job", runner, RemovalRefusal::processUsingFolder, dropped(), false,
     {processAt(runner + "/_work/_tool/node/18/bin/node")}},
    {"process in a sibling folder", runner, std::nullopt, dropped(), false,
     {processAt(siblingRunner + "/bin/Runner.Listener", siblingRunner)}},
    {"process elsewhere", runner, std::nullopt, dropped(), false, {processAt("/usr/bin/gh", home)}},
    // Order: the first failing check decides.
    {"GitHub before service", runner, RemovalRefusal::notUnregisteredOnGitHub, GitHubRunnerState::registered(true, true,
                                                                                                             {}),
     true, {processAt("/bin/zsh", runner)}},
    {"service before location", "/", RemovalRefusal::serviceStillInstalled, dropped(), true},
    {"location before link", home + "/runners", RemovalRefusal::symlinkInPath},
    {"location before .runner", home + "/Documents/../Library", RemovalRefusal::protectedLocation},
    {"link before .runner", home + "/runners/none", RemovalRefusal::symlinkInPath},
    {".runner before identity", home + "/not-a-runner", RemovalRefusal::missingDotRunner, dropped(), false, {},
     IdentityCase::changed},
    {"identity before processes", runner, RemovalRefusal::identityMismatch, dropped(), false, {processAt("/bin/zsh",
                                                                                                         runner)},
     IdentityCase::changed},
};

// Feeds the rows through the guard against one disk, which is built once because the rows only
// differ in their input.
TEST(RemovalGuard, RefusesOrApprovesEachFolderForTheFirstFailingCheck)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    for (const RemovalRow& row : removalRows) {
        // The answer about processes is tied to the folder's real identity, not to the expected
        // one. A row with a changed identity therefore fails on the identity check alone and not
        // on a mismatched answer.
        RemovalCheckInput input{row.rootURL,          identityFor(row, fs), home,
                                row.gitHubState,      row.serviceInstalled, row.processes,
                                testing::answerFor(row.inside, realIdentity(row, fs))};
        RemovalVerdict verdict = RemovalGuard::validate(input, fs);
        // An empty expectation equals an empty refusal reason, so approved and refused rows share
        // this comparison. The row name in the message tells which one failed.
        EXPECT_EQ(verdict.refusalReason(), row.expected) << row.name;
        EXPECT_EQ(verdict.isApproved(), !row.expected) << row.name;
    }
}

// Contrasts a failed read with and without an expected identity. Both end in a refusal, but for
// different reasons.
TEST(RemovalGuard, AnUnreadableIdentityRefusesOnlyWhenOneIsExpected)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    // Has to be read before failReads below, since afterwards the folder's identity is no longer
    // available.
    auto expected = fs.fileIdentity(runner);
    fs.failReads(runner);
    // Leaves out the last member of the input, the answer about processes, so it keeps its
    // default. Only the identity varies between the two calls.
    auto verdictWith = [&](std::optional<FileIdentity> identity) {
        return RemovalGuard::validate({runner, identity, home, dropped(), false, {}}, fs);
    };
    // An identity that cannot be read counts as a mismatch, not as a match.
    EXPECT_EQ(verdictWith(expected), RemovalVerdict::refused(RemovalRefusal::identityMismatch));
    // Without an expectation the identity test is skipped, but then nothing ties an answer about
    // the processes to this folder.
    EXPECT_EQ(verdictWith(std::nullopt), RemovalVerdict::refused(RemovalRefusal::processesUnknown));
}

// Pins the walk from the first component below home down to the folder itself. Home is not asked
// about, so a home that is itself reached through a link would not be refused by this check.
TEST(RemovalGuard, ChecksEveryComponentBelowHomeForLinks)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    fs.addFile(home + "/a/b/c/.runner");
    // The verdict is dropped because only the recorded file-system calls matter here.
    RemovalGuard::validate({home + "/a/b/c", std::nullopt, home, dropped(), false, {}}, fs);
    std::vector<std::string> asked;
    for (const auto& call : fs.calls())
        if (call.operation == "isSymbolicLink")
            asked.push_back(call.path);
    // Compares order as well as content: parents come before children, and a component asked twice
    // would fail too.
    EXPECT_EQ(asked, (std::vector<std::string>{home + "/a", home + "/a/b", home + "/a/b/c"}));
}

} // namespace
} // namespace corvane
