/*
 * Composes the full text of the confirmation screens straight from runner snapshots: a heading,
 * the runner's repo or state, what the action frees or moves, and the steps that follow. Sizes
 * come from RunnerCleanBytes and RunnerOffers and are formatted by RunnerFormatting, while the
 * sentences are written out here. The two clean screens build their table rows first and then join
 * them with the totals. Small helpers share the ticks, the numbered steps and the clean-up of
 * names and paths for display. The functions only read their arguments and return a string that
 * ends with a line feed.
 */
#include "ConfirmationTexts.h"

#include "StatusReport.h"
#include "TextTable.h"
#include "common/DisplayText.h"
#include "filesystem/Paths.h"
#include "layout/RunnerFolderLayout.h"
#include "state/CleanupSectionTexts.h"
#include "state/RunnerCleanBytes.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"

namespace corvane::ctl {

namespace {

using RunnerOffers::inactiveCleanFreedBytes;
using RunnerCleanBytes::sectionBytes;
using RunnerFormatting::formatSize;

std::string checkbox(bool ticked)
{
    return ticked ? "[x] " : "[ ] ";
}

std::string repoOr(const RunnerSnapshot& runner, const std::string& fallback)
{
    // The fallback is the caller's choice: the folder's last component when cleaning, the whole
    // path for a service action, "unknown" when reinstating. It passes through oneLine because it
    // can be a path from the disk.
    return runner.repoSlug ? runner.repoSlug->fullName() : DisplayText::oneLine(fallback);
}

// A runner's name or folder on a line of its own screen, which nothing in it may break or reorder.
std::string shown(const std::string& text)
{
    return DisplayText::oneLine(text);
}

// An empty mark numbers the steps from 1, as "  1 a" and "  2 b". Any other mark is put before
// each step in place of its number.
std::string numberedSteps(const std::vector<std::string>& steps, const std::string& mark = "")
{
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i)
        out += "  " + (mark.empty() ? std::to_string(i + 1) : mark) + " " + steps[i] + "\n";
    return out;
}

// Why the work folder's sections hold nothing, when the configured work folder is none a clean
// may empty.
std::string workFolderNote(const RunnerSnapshot& runner)
{
    const auto problem = RunnerFolderLayout::workFolderProblem(runner.workFolderName);
    // No problem gives an empty string, so the screen gets no extra line. Otherwise the message is
    // built from the configured name and has to pass through shown.
    return problem ? "  " + shown(RunnerFolderLayout::workFolderProblemText(*problem, runner.workFolderName)) + "\n" : "";
}

} // namespace

std::string cleanOneRunnerScreen(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    // The total is worked out for the chosen sections only, while the table below shows a size for
    // the unticked ones as well.
    const std::int64_t freed = RunnerCleanBytes::freedBytes(runner, sections);
    std::vector<std::vector<std::string>> rows;
    // The rows follow the order of cleanupSectionTexts, not that of the set, and a section that is
    // not chosen still gets its row, unticked.
    for (const CleanupSectionText& row : cleanupSectionTexts) {
        const bool ticked = sections.count(row.section) > 0;
        rows.push_back({checkbox(ticked) + row.title, row.explanation, formatSize(sectionBytes(runner, row.section))});
    }
    // The 4 is written out, not counted from cleanupSectionTexts, so a section added to or taken
    // from that table means changing this text too.
    return "Clean " + shown(runner.name) + "\n" + RunnerStatusText::stateWord(runner.localState) + " · " +
           repoOr(runner, paths::lastPathComponent(runner.rootURL)) + "\nFrees " + formatSize(freed) + "\n" +
           std::to_string(sections.size()) + " of 4 sections · Can't be undone\n" + layOutTable(rows, "  ") +
           workFolderNote(runner) + "So no job starts mid-clean, the runner\n" +
           numberedSteps({"pauses (GitHub sees it offline)", "is cleaned, item by item",
                          "starts again, and we check it is back"});
}

std::string cleanInactiveScreen(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& selectedIDs,
                                bool includeOldLogs)
{
    std::int64_t freed = 0;
    std::int64_t oldLogs = 0;
    // Counts the listed runners that are ticked rather than taking the size of selectedIDs, so an
    // id that matches no listed runner adds nothing.
    std::size_t selected = 0;
    std::vector<std::vector<std::string>> rows;
    for (const RunnerSnapshot& runner : runners) {
        const bool ticked = selectedIDs.count(runner.id) > 0;
        // Only ticked runners add to the totals, though each row shows its own size. With one
        // runner ticked at 3 GB and another unticked at 2 GB, both sizes are listed and the
        // heading says 3 GB.
        if (ticked) {
            ++selected;
            freed += inactiveCleanFreedBytes(runner, includeOldLogs);
            // Summed even when old logs are kept, because the option's line shows what ticking it
            // would add for the selected runners.
            oldLogs += sectionBytes(runner, CleanupSection::oldLogs);
        }
        rows.push_back({checkbox(ticked) + runner.name, RunnerStatusText::cleanInactiveHint(runner),
                        formatSize(inactiveCleanFreedBytes(runner, includeOldLogs))});
    }
    // The totals stand above the table, so the text can be put together only after the loop has
    // seen all the runners.
    return "Clean inactive runners\nRunners that are busy are never cleaned\nFrees " + formatSize(freed) + "\n" +
           counted(selected, "runner") + " · " +
           (includeOldLogs ? "work files and old logs" : "work files only, old logs kept") +
           " · Can't be undone\n" + layOutTable(rows, "  ") + checkbox(includeOldLogs) +
           "Also delete old runner logs  +" + formatSize(oldLogs) +
           "\nEach runner pauses while it is cleaned, then starts again. Checkouts, tools and actions come back at "
           "the next job.\n";
}

std::string serviceActionScreen(const RunnerSnapshot& runner, const std::string& actionWord, bool warnsOfBusyJob,
                                bool acknowledged)
{
    std::string out = actionWord + " " + shown(runner.name) + "\n" + repoOr(runner, runner.rootURL.string()) + "\n";
    // The wording depends on the exact word "Stop"; any other action word reads as a restart.
    // `acknowledged` shows only inside this warning.
    if (warnsOfBusyJob)
        out += "This runner is currently running a job. " + std::string(actionWord == "Stop" ? "Stopping" : "Restarting") +
               " it now will fail the running job.\n" + checkbox(acknowledged) +
               "I understand the running job will fail\n";
    return out;
}

std::string removeScreen(const RunnerSnapshot& runner, const PlatformTexts& texts)
{
    // A runner whose disk use has not been measured is shown with the size of 0 bytes. The words
    // for the computer come from `texts`, so this sentence and the login step below fit the
    // platform.
    return "Remove " + shown(runner.name) + " from " + texts.thisMachine + "\nGitHub already dropped this runner. Nothing changes on GitHub.\n"
           "Moves to the Trash\n  " +
           formatSize(runner.diskUsage ? runner.diskUsage->totalBytes() : 0) + "\n  " + shown(runner.rootURL.string()) +
           "\n  The whole runner folder: its program, settings and work files\nWhat happens\n" +
           numberedSteps({"Stop the runner", "Remove its login service, so it no longer starts with " + texts.theMachine,
                          "Move the folder to the Trash"}) +
           "Space is freed when you empty the Trash. To use this repo with a runner again, set a new one up; "
           "Reinstate is no longer possible after this.\n";
}

std::string reinstateScreen(const RunnerSnapshot& runner, const std::string& labelsText)
{
    const std::vector<std::vector<std::string>> details = {
        {"Repo", repoOr(runner, "unknown")},
        {"Name", runner.name},
        {"Labels", labelsText},
        {"Folder", runner.rootURL.string()},
    };
    // The steps carry a check mark here instead of numbers, which is what the second argument of
    // numberedSteps is for.
    return "Reinstate " + shown(runner.name) + "\nGitHub answered: this runner is not in the repo's list\n" +
           layOutTable(details, "  ") +
           "Same as before, read from the runner's own config. The repo can't be changed here.\nWhat happens\n" +
           numberedSteps({"Stop the runner's service", "Get a one-hour token through gh (never stored)",
                          "Register again with the details above", "Start it and check GitHub sees it online"},
                         "✓");
}

} // namespace corvane::ctl
