#include "safety/RemovalGuard.h"

#include "InMemoryFileSystem.h"
#include "SafetyFixtures.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::IdentityCase;
using testing::InsideCase;
using testing::processAt;
using Reason = RemovalRefusalReason;

const std::string home = "/home/u";
const std::string runner = home + "/actions-runner";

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

GitHubRunnerState dropped() { return GitHubRunnerState::unregistered(); }

struct Row {
    const char* name;
    std::string rootURL;
    std::optional<Reason> expected; // nothing: approved
    GitHubRunnerState gitHubState = dropped();
    bool serviceInstalled = false;
    std::vector<ProcessInfoSnapshot> processes = {};
    IdentityCase identity = IdentityCase::matching;
    InsideCase inside = InsideCase::nobody;
};

FileIdentity realIdentity(const Row& row, const testing::InMemoryFileSystem& fs)
{
    try {
        return fs.fileIdentity(row.rootURL);
    } catch (...) {
        return {};
    }
}

std::optional<FileIdentity> identityFor(const Row& row, const testing::InMemoryFileSystem& fs)
{
    if (row.identity == IdentityCase::absent)
        return std::nullopt;
    FileIdentity real = realIdentity(row, fs);
    if (row.identity == IdentityCase::changed)
        ++real.fileID;
    return real;
}

const std::string sibling = runner + "2";

const std::vector<Row> rows = {
    {"dropped runner", runner, std::nullopt},
    {"dropped runner written with dots", home + "/x/../actions-runner/.", std::nullopt},
    // GitHub and the service.
    {"still registered", runner, Reason::notUnregisteredOnGitHub, GitHubRunnerState::registered(false, false, {})},
    {"GitHub unreachable", runner, Reason::notUnregisteredOnGitHub,
     GitHubRunnerState::unknown(GitHubError::networkError())},
    {"service installed", runner, Reason::serviceStillInstalled, dropped(), true},
    // Location.
    {"home folder", home, Reason::protectedLocation},
    {"home folder with slash", home + "/", Reason::protectedLocation},
    {"file-system root", "/", Reason::protectedLocation},
    {"outside home", "/srv/runner", Reason::protectedLocation},
    {"dot-dot out of home", home + "/../../srv/runner", Reason::protectedLocation},
    {"sibling of home sharing its name's start", "/home/u2/actions-runner", Reason::protectedLocation},
    {"Library", home + "/Library", Reason::protectedLocation},
    {"Documents", home + "/Documents", Reason::protectedLocation},
    {"Desktop", home + "/Desktop", Reason::protectedLocation},
    {"Downloads", home + "/Downloads", Reason::protectedLocation},
    {"Applications", home + "/Applications", Reason::protectedLocation},
    {"Documents written with dots", home + "/actions-runner/../Documents", Reason::protectedLocation},
    {"runner under Documents", home + "/Documents/actions-runner", std::nullopt},
    {"name differing in case", home + "/documents", std::nullopt},
    // Links.
    {"folder on a linked disk", home + "/runners/ci", Reason::symlinkInPath},
    {"folder that is a link", home + "/linked-runner", Reason::symlinkInPath},
    // A runner folder, the same one.
    {"no .runner", home + "/not-a-runner", Reason::missingDotRunner},
    {"missing folder", home + "/gone", Reason::missingDotRunner},
    {"no expected identity", runner, std::nullopt, dropped(), false, {}, IdentityCase::absent},
    {"replaced folder", runner, Reason::identityMismatch, dropped(), false, {}, IdentityCase::changed},
    // Processes.
    {"terminal in the folder", runner, Reason::processUsingFolder, dropped(), false, {processAt("/bin/zsh", runner)},
     IdentityCase::matching, InsideCase::shell},
    {"editor deep inside", runner, Reason::processUsingFolder, dropped(), false, {}, IdentityCase::matching,
     InsideCase::shell},
    {"a process the table could not judge", runner, Reason::processesUnknown, dropped(), false, {},
     IdentityCase::matching, InsideCase::unjudged},
    {"a shell found though not every process was judged", runner, Reason::processUsingFolder, dropped(), false, {},
     IdentityCase::matching, InsideCase::shellAndUnjudged},
    {"an answer about another folder", runner, Reason::processesUnknown, dropped(), false, {}, IdentityCase::matching,
     InsideCase::aboutAnotherFolder},
    {"an answer without an expected identity is tied by the folder's own", runner, Reason::processesUnknown, dropped(),
     false, {}, IdentityCase::absent, InsideCase::aboutAnotherFolder},
    {"a path naming the folder is not an answer", runner, Reason::processesUnknown, dropped(), false,
     {processAt("/bin/zsh", runner)}, IdentityCase::matching, InsideCase::unjudged},
    {"program from the folder", runner, Reason::processUsingFolder, dropped(), false,
     {processAt(runner + "/bin/Runner.Listener", "/")}},
    {"another user's job", runner, Reason::processUsingFolder, dropped(), false,
     {processAt(runner + "/_work/_tool/node/18/bin/node")}},
    {"process in a sibling folder", runner, std::nullopt, dropped(), false,
     {processAt(sibling + "/bin/Runner.Listener", sibling)}},
    {"process elsewhere", runner, std::nullopt, dropped(), false, {processAt("/usr/bin/gh", home)}},
    // Order: the first failing check decides.
    {"GitHub before service", runner, Reason::notUnregisteredOnGitHub, GitHubRunnerState::registered(true, true, {}),
     true, {processAt("/bin/zsh", runner)}},
    {"service before location", "/", Reason::serviceStillInstalled, dropped(), true},
    {"location before link", home + "/runners", Reason::symlinkInPath},
    {"location before .runner", home + "/Documents/../Library", Reason::protectedLocation},
    {"link before .runner", home + "/runners/none", Reason::symlinkInPath},
    {".runner before identity", home + "/not-a-runner", Reason::missingDotRunner, dropped(), false, {},
     IdentityCase::changed},
    {"identity before processes", runner, Reason::identityMismatch, dropped(), false, {processAt("/bin/zsh", runner)},
     IdentityCase::changed},
};

TEST(RemovalGuard, RefusesOrApprovesEachFolderForTheFirstFailingCheck)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    for (const Row& row : rows) {
        RemovalCheckInput input{row.rootURL,          identityFor(row, fs), home,
                                row.gitHubState,      row.serviceInstalled, row.processes,
                                testing::answerFor(row.inside, realIdentity(row, fs))};
        RemovalVerdict verdict = RemovalGuard::validate(input, fs);
        EXPECT_EQ(verdict.refusalReason(), row.expected) << row.name;
        EXPECT_EQ(verdict.isApproved(), !row.expected) << row.name;
    }
}

TEST(RemovalGuard, AnUnreadableIdentityRefusesOnlyWhenOneIsExpected)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    auto expected = fs.fileIdentity(runner);
    fs.failReads(runner);
    auto verdictWith = [&](std::optional<FileIdentity> identity) {
        return RemovalGuard::validate({runner, identity, home, dropped(), false, {}}, fs);
    };
    EXPECT_EQ(verdictWith(expected), RemovalVerdict::refused(Reason::identityMismatch));
    // Without an expectation the identity test is skipped, but then nothing ties an answer about
    // the processes to this folder.
    EXPECT_EQ(verdictWith(std::nullopt), RemovalVerdict::refused(Reason::processesUnknown));
}

TEST(RemovalGuard, ChecksEveryComponentBelowHomeForLinks)
{
    testing::InMemoryFileSystem fs;
    machine(fs);
    fs.addFile(home + "/a/b/c/.runner");
    RemovalGuard::validate({home + "/a/b/c", std::nullopt, home, dropped(), false, {}}, fs);
    std::vector<std::string> asked;
    for (const auto& call : fs.calls())
        if (call.operation == "isSymbolicLink")
            asked.push_back(call.path);
    EXPECT_EQ(asked, (std::vector<std::string>{home + "/a", home + "/a/b", home + "/a/b/c"}));
}

} // namespace
} // namespace corvane
