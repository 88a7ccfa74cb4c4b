/*
 * Checks the wording and figures of the confirmation screens for cleaning, service actions,
 * removal and reinstating. The tests start from one measured idle runner, change what the case
 * needs, and compare the finished texts with literal strings. Names and folders are expected with
 * control characters escaped, whereas the labels to edit are expected untouched. Sizes follow from
 * the runner's disk figures, so changing those figures changes the expected totals in several
 * tests.
 */
#include "state/ConfirmationTexts.h"

#include "RunnerSnapshotBuilder.h"
#include "TableCases.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvane {
namespace {

// An idle runner under its service, measured: 300 MB of checkouts, 520 MB of tool cache, 90 MB of
// actions and temp files, 60 MB of old logs and 400 MB of its own.
RunnerSnapshot webIdle()
{
    // The ID 1:1 is what the inactive-clean test uses to tick this runner, so the two have to
    // agree.
    RunnerSnapshot runner = testing::managedRunner("web-idle", "1:1");
    // The six figures add up to 1,370 MB, which the removal screen shows as 1.4 GB. Actions (60
    // MB) and temp (30 MB) are passed separately but shown as one 90 MB section.
    runner.diskUsage = testing::usage(300'000'000, 520'000'000, 60'000'000, 30'000'000, 60'000'000, 400'000'000);
    return runner;
}

// What names the runner on each screen, as its snapshot is shaped.
struct NamingCase {
    const char* name;
    // Changes a fresh copy of the idle runner in place, so cases do not affect each other.
    std::function<void(RunnerSnapshot&)> shape;
    const char* cleanTitle;
    const char* cleanSubtitle;
    // Without a repository this is the full folder path, while the clean screen shows only the
    // folder's last component.
    const char* serviceSubtitle;
    const char* reinstateRepo;
};

// The repository wins when there is one. Without it the screens fall back differently: clean shows
// the state and folder name, a service action the whole path, and reinstate the word unknown. The
// last case puts a line break, a terminal escape sequence and a right-to-left override into the
// name and path, and expects them as visible escapes.
const NamingCase namingCases[] = {
    {"in a repository", [](RunnerSnapshot&) {}, "Clean web-idle", "Idle · octo-org/build-tools", "octo-org/build-tools",
     "octo-org/build-tools"},
    {"without a repository, stopped", [](RunnerSnapshot& r) { r.repoSlug.reset(); r.localState = LocalRunnerState::offline(); },
     "Clean web-idle", "Stopped · web-idle", "/home/ci/actions-runners/web-idle", "unknown"},
    {"name and folder with line breaks",
     [](RunnerSnapshot& r) {
         // Dropped first so that the folder is what gets shown; with a repository the path below
         // would not appear in the subtitles.
         r.repoSlug.reset();
         r.name = "web\nidle";
         r.rootURL = "/home/ci/runner\x1b[2J/web\u202eidle";
     },
     "Clean web\\nidle", "Idle · web\\u202eidle", "/home/ci/runner\\x1b[2J/web\\u202eidle", "unknown"},
};

CORVANE_TABLE_CASE_PRINTS(NamingCase, row.name)

class ConfirmationNaming : public ::testing::TestWithParam<NamingCase> {};

// Runs one shaped runner through three screens, so that they agree on how it is named.
TEST_P(ConfirmationNaming, NamesTheRunnerByItsRepositoryOrFolderOnOneLine)
{
    RunnerSnapshot runner = webIdle();
    GetParam().shape(runner);
    const CleanOneRunnerText clean = ConfirmationTexts::cleanOneRunner(runner, defaultCleanSections());
    EXPECT_EQ(clean.title, GetParam().cleanTitle);
    EXPECT_EQ(clean.subtitle, GetParam().cleanSubtitle);
    // The word and the flag do not matter for the subtitle, which names only the target.
    EXPECT_EQ(ConfirmationTexts::serviceAction(runner, "Stop", false).subtitle, GetParam().serviceSubtitle);
    const ReinstateText reinstate = ConfirmationTexts::reinstate(runner, "self-hosted");
    EXPECT_EQ(reinstate.repo.value, GetParam().reinstateRepo);
    // Cuts the leading "Clean " off the other title, leaving for example web\nidle in its escaped
    // form. Both screens must therefore escape the name alike.
    EXPECT_EQ(reinstate.title, "Reinstate " + clean.title.substr(std::string("Clean ").size()));
    EXPECT_EQ(reinstate.name.value, clean.title.substr(std::string("Clean ").size()));
}

// GoogleTest accepts only unique parameter names made of letters, digits and underscores, while
// the names in the table hold spaces and commas.
INSTANTIATE_TEST_SUITE_P(Cases, ConfirmationNaming, ::testing::ValuesIn(namingCases), testing::caseName<NamingCase>);

// Two of the four sections are chosen. Their sizes, 520 MB of tool cache and 60 MB of old logs,
// make the 580 MB in the total and on the button.
TEST(CleanOneRunnerText, TicksTheChosenSectionsAndTotalsThem)
{
    const CleanOneRunnerText text =
        ConfirmationTexts::cleanOneRunner(webIdle(), {CleanupSection::toolCache, CleanupSection::oldLogs});
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(text.sections.size(), 4u);
    // In the order of cleanupSectionTexts. Sections that are not ticked still show their size.
    const std::pair<const char*, bool> lines[] = {{"300 MB", false}, {"520 MB", true}, {"90 MB", false}, {"60 MB", true}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(text.sections[i].section.name);
        EXPECT_EQ(text.sections[i].section.section, cleanupSectionTexts[i].section);
        EXPECT_EQ(text.sections[i].size, lines[i].first);
        EXPECT_EQ(text.sections[i].ticked, lines[i].second);
    }
    EXPECT_EQ(text.totals.freed.caption, "Frees");
    EXPECT_EQ(text.totals.freed.figure, "580 MB");
    EXPECT_EQ(text.totals.summary, "2 of 4 sections · Can't be undone");
    EXPECT_EQ(text.totals.confirmLabel, "Clean 580 MB");
    EXPECT_EQ(text.totals.workingLabel, "Cleaning");
    EXPECT_FALSE(text.workFolderNote);
}

// Covers two edge cases at once: missing measurements count as zero instead of hiding the lines,
// and a work folder named bin gets a note because it collides with the runner's own files.
TEST(CleanOneRunnerText, AnUnmeasuredRunnerFreesNothingAndAWorkFolderOfItsOwnIsExplained)
{
    RunnerSnapshot runner = webIdle();
    runner.diskUsage.reset();
    runner.workFolderName = "bin";
    const CleanOneRunnerText text = ConfirmationTexts::cleanOneRunner(runner, defaultCleanSections());
    for (const CleanSectionLine& line : text.sections)
        EXPECT_EQ(line.size, "0 MB") << line.section.name;
    EXPECT_EQ(text.totals.confirmLabel, "Clean 0 MB");
    EXPECT_EQ(text.workFolderNote,
              "Its work folder \"bin\" is one of the runner's own folders or files, so it is not cleaned.");
}

// Both runners hold 910 MB of work files (300 + 520 + 90) and 60 MB of old logs. Ticking both
// without logs frees 1,820 MB, shown as 1.8 GB; ticking one with logs frees 970 MB.
TEST(CleanInactiveText, CountsOnlyTheTickedRunnersAndTheirOldLogs)
{
    // Same sizes as the first runner, but a different ID, since the selection goes by ID and not
    // by name.
    RunnerSnapshot other = webIdle();
    other.id = "1:2";
    other.name = "other";
    const struct {
        const char* name;
        std::set<std::string> selected;
        bool oldLogs;
        const char* freed;
        const char* summary;
        // What the logs of the ticked runners would add, shown even while the option is off: 2 ×
        // 60 gives +120 MB, and no ticked runner gives +0 MB.
        const char* oldLogsSize;
        const char* rowSize;
    } rows[] = {
        {"both, work files only", {"1:1", "1:2"}, false, "1.8 GB", "2 runners · work files only, old logs kept · Can't be undone",
         "+120 MB", "910 MB"},
        {"one, with old logs", {"1:2"}, true, "970 MB", "1 runner · work files and old logs · Can't be undone", "+60 MB",
         "970 MB"},
        {"none", {}, false, "0 MB", "0 runners · work files only, old logs kept · Can't be undone", "+0 MB", "910 MB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CleanInactiveText text = ConfirmationTexts::cleanInactive({webIdle(), other}, row.selected, row.oldLogs);
        EXPECT_EQ(text.totals.freed.figure, row.freed);
        EXPECT_EQ(text.totals.summary, row.summary);
        EXPECT_EQ(text.oldLogs.size, row.oldLogsSize);
        EXPECT_EQ(text.oldLogs.ticked, row.oldLogs);
        ASSERT_EQ(text.runners.size(), 2u);
        EXPECT_EQ(text.runners[0].name, "web-idle");
        EXPECT_EQ(text.runners[0].ticked, row.selected.count("1:1") > 0);
        // Each row shows what the clean would free from it, ticked or not.
        EXPECT_EQ(text.runners[0].size, row.rowSize);
        EXPECT_EQ(text.runners[0].hint, "Idle · checkouts, tool cache, temp");
    }
}

// The runner passed in is idle, yet the warning appears: it follows the flag given by the caller,
// not the snapshot's state.
TEST(ServiceActionText, WarnsOfTheRunningJobOnlyWhenAsked)
{
    const struct {
        const char* word;
        bool warns;
        const char* warning;
    } rows[] = {
        {"Stop", true, "This runner is currently running a job. Stopping it now will fail the running job."},
        {"Restart", true, "This runner is currently running a job. Restarting it now will fail the running job."},
        {"Start", false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        const ServiceActionText text = ConfirmationTexts::serviceAction(webIdle(), row.word, row.warns);
        EXPECT_EQ(text.title, std::string(row.word) + " web-idle");
        EXPECT_EQ(text.confirmLabel, row.word);
        // Has to stop the test on a difference, because the warning is dereferenced below. The
        // Start row has a null text, which the condition keeps from being compared.
        ASSERT_EQ(text.busyJobWarning.has_value(), row.warns);
        if (row.warns) {
            EXPECT_EQ(text.busyJobWarning->warning, row.warning);
            EXPECT_EQ(text.busyJobWarning->acknowledgement, "I understand the running job will fail");
        }
    }
}

// Without a platform argument the texts speak of a Mac; passing the Linux texts changes only the
// words for the computer in the lines compared here.
TEST(RemovalText, NamesTheComputerAsThePlatformDoes)
{
    const RemovalText mac = ConfirmationTexts::removal(webIdle());
    EXPECT_EQ(mac.title, "Remove web-idle from this Mac");
    EXPECT_EQ(mac.whatHappens.steps.at(1), "Remove its login service, so it no longer starts with the Mac");
    EXPECT_EQ(mac.trash.size, "1.4 GB");
    EXPECT_EQ(mac.trash.path, "/home/ci/actions-runners/web-idle");
    // Steps of a removal start unticked, unlike those of reinstating.
    EXPECT_FALSE(mac.whatHappens.ticked);

    RunnerSnapshot unmeasured = webIdle();
    unmeasured.diskUsage.reset();
    const RemovalText linux = ConfirmationTexts::removal(unmeasured, PlatformTexts::forLinux("ID=debian\n", "x86_64"));
    EXPECT_EQ(linux.title, "Remove web-idle from this computer");
    EXPECT_EQ(linux.whatHappens.steps.at(1), "Remove its login service, so it no longer starts with the computer");
    EXPECT_EQ(linux.trash.size, "0 MB");
}

// The tab between the labels must survive, because escaping it here would put the escape into the
// text the user edits and submits.
TEST(ReinstateText, KeepsTheLabelsAsTypedForTheFieldThatEditsThem)
{
    // The labels are the text the user edits; the terminal's table escapes what it shows.
    const ReinstateText text = ConfirmationTexts::reinstate(webIdle(), "self-hosted,\tmacOS");
    EXPECT_EQ(text.labels.label, "Labels");
    EXPECT_EQ(text.labels.value, "self-hosted,\tmacOS");
    EXPECT_EQ(text.folder.value, "/home/ci/actions-runners/web-idle");
    EXPECT_TRUE(text.whatHappens.ticked);
    EXPECT_EQ(text.whatHappens.steps.size(), 4u);
    EXPECT_EQ(text.confirmLabel, "Reinstate");
    EXPECT_EQ(text.workingLabel, "Reinstating");
}

} // namespace
} // namespace corvane
