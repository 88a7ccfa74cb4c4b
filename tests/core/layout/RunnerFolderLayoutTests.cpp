/*
 * Checks the rules that give meaning to names inside a runner's folder: which work folder names
 * are allowed, which log is current, which executables are the runner's own, and which cleanup
 * section a work entry falls in. The functions receive names and times as plain values, so the
 * tests create no files. Letter case is treated differently from rule to rule: it is ignored for
 * the runner's own entries but counts for programs and work entries.
 */
#include "layout/RunnerFolderLayout.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using RunnerFolderLayout::WorkFolderProblem;

TEST(RunnerFolderLayout, AcceptsOnlyAPlainWorkFolderNameThatIsNoneOfTheRunnersOwnEntries)
{
    struct Row {
        const char* name;
        std::string workFolderName;
        // No value means that the name is accepted.
        std::optional<WorkFolderProblem> expected;
    };
    // Two checks are at work: whether the text is one plain path component, and whether it
    // collides with an entry of the runner. The collision check ignores case by Unicode rules, so
    // BIN is bin, and the long s U+017F folds to s, which turns that name into externals. A
    // versioned copy needs the dot after the name: bin.2.311.0 is refused, binaries is not. The
    // joiner inside an emoji is allowed although it is invisible, while direction and C1 controls
    // are refused.
    const Row rows[] = {
        {"the default", "_work", std::nullopt},
        {"another name", "work-2", std::nullopt},
        {"a name with a space and an accent", "trabajo común", std::nullopt},
        {"a name that begins like the programs", "binaries", std::nullopt},
        {"empty", "", WorkFolderProblem::notAPlainName},
        {"dot", ".", WorkFolderProblem::notAPlainName},
        {"dot-dot", "..", WorkFolderProblem::notAPlainName},
        {"absolute", "/srv/work", WorkFolderProblem::notAPlainName},
        {"nested", "_work/sub", WorkFolderProblem::notAPlainName},
        {"out of the folder", "../elsewhere", WorkFolderProblem::notAPlainName},
        {"a newline", "_work\nx", WorkFolderProblem::notAPlainName},
        {"a bidirectional control", "_work\u202e", WorkFolderProblem::notAPlainName},
        {"a C1 control", "_work\u009b", WorkFolderProblem::notAPlainName},
        {"an emoji with a joiner", "\U0001F469\u200D\U0001F4BB", std::nullopt},
        {"not UTF-8", "w\xff", WorkFolderProblem::notAPlainName},
        {"the programs", "bin", WorkFolderProblem::runnersOwnEntry},
        {"the programs in capitals", "BIN", WorkFolderProblem::runnersOwnEntry},
        {"a versioned copy of the programs", "bin.2.311.0", WorkFolderProblem::runnersOwnEntry},
        {"the tools", "externals", WorkFolderProblem::runnersOwnEntry},
        {"the tools with a long s", "external\u017F", WorkFolderProblem::runnersOwnEntry},
        {"a versioned copy of the tools", "externals.2.311.0", WorkFolderProblem::runnersOwnEntry},
        {"the logs", "_diag", WorkFolderProblem::runnersOwnEntry},
        {"the configuration", ".runner", WorkFolderProblem::runnersOwnEntry},
        {"a secret file", ".credentials", WorkFolderProblem::runnersOwnEntry},
        {"a script", "config.sh", WorkFolderProblem::runnersOwnEntry},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunnerFolderLayout::workFolderProblem(row.workFolderName), row.expected) << row.name;
}

TEST(RunnerFolderLayout, ReadsTheTimeOnlyFromLogNamesOfTheRunnersOwnForm)
{
    struct Row {
        const char* name;
        std::string logName;
        // The date and time digits run together as one number, so 2024-01-02 15:30:01 becomes
        // 20240102153001. Comparing two such numbers orders the logs by time.
        std::optional<std::uint64_t> expected;
    };
    // The right length is not enough. In "202401021-53001" only the dash has moved, and "2024+102"
    // has a sign that a lenient number parser would accept. The parts must also form a real date
    // and time: February 29 passes in 2024 but not in 2023, and neither hour 24 nor second 60
    // exists.
    const Row rows[] = {
        {"a runner log", "Runner_20240102-153001-utc.log", 20240102153001},
        {"a leap day", "Runner_20240229-000000-utc.log", 20240229000000},
        {"the last second of a year", "Runner_20231231-235959-utc.log", 20231231235959},
        {"letters for the time", "Runner_zzz.log", std::nullopt},
        {"no time", "Runner_.log", std::nullopt},
        {"a time without its suffix", "Runner_20240102-153001.log", std::nullopt},
        {"another suffix", "Runner_20240102-153001-utc.log.1", std::nullopt},
        {"a digit too many", "Runner_202401021-53001-utc.log", std::nullopt},
        {"a sign in a digit's place", "Runner_2024+102-153001-utc.log", std::nullopt},
        {"month 13", "Runner_20241302-153001-utc.log", std::nullopt},
        {"February 30", "Runner_20240230-153001-utc.log", std::nullopt},
        {"not a leap year", "Runner_20230229-153001-utc.log", std::nullopt},
        {"hour 24", "Runner_20240102-240000-utc.log", std::nullopt},
        {"second 60", "Runner_20240102-235960-utc.log", std::nullopt},
        {"another prefix", "Worker_20240102-153001-utc.log", std::nullopt},
    };
    // The caller chooses the prefix, so the Worker_ name fails here only because Runner_ was asked
    // for.
    for (const Row& row : rows)
        EXPECT_EQ(RunnerFolderLayout::logTime(row.logName, "Runner_"), row.expected) << row.name;
}

// Two answers are kept because they can differ: the time in a log's name comes from the clock when
// it was named, while the modification time follows the writing.
TEST(RunnerFolderLayout, KeepsTheNewestLogByNameAndTheLogModifiedLast)
{
    using RunnerFolderLayout::DiagEntry;
    const auto at = [](double seconds) { return dateFromSecondsSince1970(seconds); };
    // The name dated 2999 stands for a log named while the clock was wrong; going by names alone
    // would choose it for good.
    const std::string dated = "Runner_20240102-000000-utc.log", ahead = "Runner_29991231-235959-utc.log",
                      older = "Runner_20240101-000000-utc.log";
    struct Row {
        const char* name;
        std::vector<DiagEntry> entries;
        std::optional<std::string> newestByName, modifiedLast;
    };
    // In the first row the 2999 name wins by name, but the log modified at 200 is the one modified
    // last. Equal times fall back to the later name. A log without a known time can still be
    // newest by name but never modified last. An entry whose flag is false, or whose name has no
    // valid time, is left out of both answers even if it was modified most recently.
    const Row rows[] = {
        {"a name dated ahead of the log being written", {{ahead, true, at(100)}, {dated, true, at(200)}, {older, true, at(50)}}, ahead, dated},
        {"names and times that agree", {{older, true, at(100)}, {dated, true, at(200)}}, dated, dated},
        {"equal times go by the name", {{dated, true, at(0)}, {older, true, at(0)}}, dated, dated},
        {"an unknown time is never the last", {{older, true, at(10)}, {dated, true, std::nullopt}}, dated, older},
        {"a link modified last is no log", {{older, true, at(10)}, {dated, false, at(90)}}, older, older},
        {"a name without the runner's form", {{"Runner_x.log", true, at(90)}, {older, true, at(10)}}, older, older},
    };
    for (const Row& row : rows) {
        const auto current = RunnerFolderLayout::currentLogs(row.entries);
        EXPECT_EQ(current.runner, row.newestByName) << row.name;
        EXPECT_EQ(current.runnerModifiedLast, row.modifiedLast) << row.name;
        // No entry has the worker's prefix, so both worker answers must stay empty; runner logs
        // must not leak into them.
        EXPECT_FALSE(current.worker || current.workerModifiedLast) << row.name;
    }
}

TEST(RunnerFolderLayout, NamesTheRunnersProgramsByTheirFileNameAlone)
{
    struct Row {
        const char* name;
        const char* executable;
        bool isProgram;
    };
    // Only the last path component is compared, in full and with its letter case. The folder
    // before it may be versioned or missing, a folder named Runner.Listener does not make run.sh a
    // program, and a longer name such as Runner.Listener.dll is no match.
    const Row rows[] = {
        {"the listener", "/home/ci/runner/bin/Runner.Listener", true},
        {"the worker in a versioned copy", "/home/ci/runner/bin.2.311.0/Runner.Worker", true},
        {"a bare name", "Runner.Worker", true},
        {"another case", "/home/ci/runner/bin/runner.listener", false},
        {"the listener's library", "/home/ci/runner/bin/Runner.Listener.dll", false},
        {"a folder named like the listener", "/home/ci/Runner.Listener/run.sh", false},
        {"the runner's other program", "/home/ci/runner/bin/Runner.PluginHost", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunnerFolderLayout::isRunnerProgram(row.executable), row.isProgram) << row.name;
}

// Which section each work-folder entry belongs to, and whether a clean keeps the folder itself: the
// measurement, the plan and the guard all read this one table.
TEST(RunnerFolderLayout, AssignsEachWorkFolderEntryToItsSection)
{
    using RunnerFolderLayout::WorkEntry;
    struct Row {
        const char* name;
        const char* entryName;
        WorkEntry kind;
        // No value means that the entry belongs to no cleanup section.
        std::optional<CleanupSection> section;
        bool emptiedNotRemoved;
    };
    // A leading underscore separates the runner's entries from checkouts, so "tool" is a checkout
    // and "_tool" is the cache. Case counts here: "_TOOL" is not the cache but falls back to
    // bookkeeping, as any unrecognised underscore name in this table does, and so gets no section.
    // The three known folders are emptied and kept, whereas a checkout is not.
    const Row rows[] = {
        {"a checkout", "my-repo", WorkEntry::checkout, CleanupSection::checkouts, false},
        {"a checkout named like a section", "tool", WorkEntry::checkout, CleanupSection::checkouts, false},
        {"the tool cache", "_tool", WorkEntry::toolCache, CleanupSection::toolCache, true},
        {"the actions", "_actions", WorkEntry::actions, CleanupSection::actionsAndTemp, true},
        {"the temp files", "_temp", WorkEntry::temp, CleanupSection::actionsAndTemp, true},
        {"the tool cache in capitals", "_TOOL", WorkEntry::bookkeeping, std::nullopt, false},
        {"the runner's bookkeeping", "_PipelineMapping", WorkEntry::bookkeeping, std::nullopt, false},
        {"an underscore alone", "_", WorkEntry::bookkeeping, std::nullopt, false},
    };
    for (const Row& row : rows) {
        // The two lookups below take the kind found here, not the expected one, so a wrong kind
        // can fail them too.
        const WorkEntry kind = RunnerFolderLayout::workEntryOf(row.entryName);
        EXPECT_EQ(kind, row.kind) << row.name;
        EXPECT_EQ(RunnerFolderLayout::sectionOf(kind), row.section) << row.name;
        EXPECT_EQ(RunnerFolderLayout::isEmptiedNotRemoved(kind), row.emptiedNotRemoved) << row.name;
    }
}

} // namespace
} // namespace corvane
