/*
 * Fills the text structs of the confirmation screens from a runner snapshot and the user's current
 * choices. Each public function builds one screen and returns it by value, and no state is kept
 * between calls, so a changed tick means building the text again. Sizes come from RunnerCleanBytes
 * and RunnerOffers and pass through formatSize. Names and paths taken from the runner go through
 * oneLine first, so a line break in them cannot split a line of the screen.
 */
#include "state/ConfirmationTexts.h"

#include "common/DisplayText.h"
#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "state/RunnerCleanBytes.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"

namespace corvane::ConfirmationTexts {
namespace {

using DisplayText::oneLine;
using RunnerFormatting::formatSize;

// The fallback is flattened here, so callers may hand over a raw path.
std::string repositoryOr(const RunnerSnapshot& runner, const std::string& fallback)
{
    return runner.repoSlug ? runner.repoSlug->fullName() : oneLine(fallback);
}

// The size is formatted once for both the figure and the button, so the two cannot disagree: 910
// MB gives "Frees", "910 MB" and "Clean 910 MB".
CleanTotalsText cleanTotals(std::int64_t freedBytes, const std::string& choice)
{
    const std::string freed = formatSize(freedBytes);
    return {{"Frees", freed}, choice + " · Can't be undone", "Clean " + freed, "Cleaning"};
}

// Only a count of one drops the s: "0 runners", "1 runner", "2 runners". The noun must form its
// plural with a plain s.
std::string counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::optional<std::string> workFolderNote(const RunnerSnapshot& runner)
{
    const auto problem = RunnerFolderLayout::workFolderProblem(runner.workFolderName);
    if (!problem)
        return std::nullopt;
    return oneLine(RunnerFolderLayout::workFolderProblemText(*problem, runner.workFolderName));
}

// Any word other than "Stop" and "Start" yields "Restarting", so a new action word needs its own
// case here.
std::string gerund(const std::string& actionWord)
{
    if (actionWord == "Stop")
        return "Stopping";
    return actionWord == "Start" ? "Starting" : "Restarting";
}

} // namespace

CleanOneRunnerText cleanOneRunner(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    CleanOneRunnerText text;
    text.title = "Clean " + oneLine(runner.name);
    // Without a repository only the folder's last component stands in, while serviceAction shows
    // the whole path.
    text.subtitle = RunnerStatusText::stateWord(runner.localState) + " · " +
                    repositoryOr(runner, paths::lastPathComponent(runner.rootURL));
    // The 4 is written out and has to follow the length of cleanupSectionTexts when a section is
    // added or dropped.
    text.totals = cleanTotals(RunnerCleanBytes::freedBytes(runner, sections),
                              std::to_string(sections.size()) + " of 4 sections");
    // Sections that are not ticked are listed too, with their size, so the user sees what ticking
    // them would add; only the given sections enter the total above.
    for (const CleanupSectionText& section : cleanupSectionTexts)
        text.sections.push_back({section, formatSize(RunnerCleanBytes::sectionBytes(runner, section.section)),
                                 sections.count(section.section) > 0});
    text.workFolderNote = workFolderNote(runner);
    text.whatHappens = {"So no job starts mid-clean, the runner",
                        {"pauses (GitHub sees it offline)", "is cleaned, item by item",
                         "starts again, and we check it is back"}};
    return text;
}

CleanInactiveText cleanInactive(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& selectedIDs,
                                bool includeOldLogs)
{
    CleanInactiveText text;
    text.title = "Clean inactive runners";
    text.subtitle = "Runners that are busy are never cleaned";
    // These three add up the ticked runners alone, while every runner gets a line.
    std::int64_t freed = 0;
    std::int64_t oldLogs = 0;
    std::size_t selected = 0;
    for (const RunnerSnapshot& runner : runners) {
        const bool ticked = selectedIDs.count(runner.id) > 0;
        // Worked out for an unticked runner as well, since its line shows what it would free. With
        // 300 MB and 200 MB and only the first ticked, both lines carry their size and the total
        // is 300 MB.
        const std::int64_t runnerFreed = RunnerOffers::inactiveCleanFreedBytes(runner, includeOldLogs);
        if (ticked) {
            ++selected;
            freed += runnerFreed;
            // Summed whether or not the option is on, so the option can show its size before the
            // user ticks it.
            oldLogs += RunnerCleanBytes::sectionBytes(runner, CleanupSection::oldLogs);
        }
        text.runners.push_back(
            {oneLine(runner.name), RunnerStatusText::cleanInactiveHint(runner), formatSize(runnerFreed), ticked});
    }
    text.totals = cleanTotals(freed, counted(selected, "runner") + " · " +
                                         (includeOldLogs ? "work files and old logs" : "work files only, old logs kept"));
    text.oldLogs = {"Also delete old runner logs", "+" + formatSize(oldLogs), includeOldLogs};
    text.note = "Each runner pauses while it is cleaned, then starts again. Checkouts, tools and actions come back at "
                "the next job.";
    return text;
}

ServiceActionText serviceAction(const RunnerSnapshot& runner, const std::string& actionWord, bool warnsOfBusyJob)
{
    ServiceActionText text;
    text.title = actionWord + " " + oneLine(runner.name);
    text.subtitle = repositoryOr(runner, runner.rootURL.string());
    // Without the warning the optional stays empty, which tells the front end to ask for no
    // acknowledgement.
    if (warnsOfBusyJob)
        text.busyJobWarning = BusyJobWarningText{
            "This runner is currently running a job. " + gerund(actionWord) + " it now will fail the running job.",
            "I understand the running job will fail"};
    text.confirmLabel = actionWord;
    return text;
}

RemovalText removal(const RunnerSnapshot& runner, const PlatformTexts& texts)
{
    RemovalText text;
    text.title = "Remove " + oneLine(runner.name) + " from " + texts.thisMachine;
    text.subtitle = "GitHub already dropped this runner. Nothing changes on GitHub.";
    // A runner that was never measured shows the size of 0 bytes; the removal itself does not
    // depend on it.
    text.trash = {"Moves to the Trash", formatSize(runner.diskUsage ? runner.diskUsage->totalBytes() : 0),
                  oneLine(runner.rootURL.string()), "The whole runner folder: its program, settings and work files"};
    text.whatHappens = {"What happens",
                        {"Stop the runner", "Remove its login service, so it no longer starts with " + texts.theMachine,
                         "Move the folder to the Trash"}};
    text.note = "Space is freed when you empty the Trash. To use this repo with a runner again, set a new one up; "
                "Reinstate is no longer possible after this.";
    text.confirmLabel = "Remove runner";
    text.workingLabel = "Removing";
    return text;
}

ReinstateText reinstate(const RunnerSnapshot& runner, const std::string& labelsText)
{
    ReinstateText text;
    text.title = "Reinstate " + oneLine(runner.name);
    text.subtitle = "GitHub answered: this runner is not in the repo's list";
    // No folder stands in for a missing repository here, because the folder has a line of its own
    // below.
    text.repo = {"Repo", repositoryOr(runner, "unknown")};
    text.name = {"Name", oneLine(runner.name)};
    text.labels = {"Labels", labelsText};
    text.folder = {"Folder", oneLine(runner.rootURL.string())};
    text.note = "Same as before, read from the runner's own config. The repo can't be changed here.";
    // The closing true sets ticked, so these steps carry check marks; the other screens leave it
    // false and number theirs.
    text.whatHappens = {"What happens",
                        {"Stop the runner's service", "Get a one-hour token through gh (never stored)",
                         "Register again with the details above", "Start it and check GitHub sees it online"},
                        true};
    text.confirmLabel = "Reinstate";
    text.workingLabel = "Reinstating";
    return text;
}

} // namespace corvane::ConfirmationTexts
