/*
 * Turns the structured wording that ConfirmationTexts builds for a confirmation into plain text
 * for the terminal. A screen function asks ConfirmationTexts for a text value, then joins its
 * fields in display order, laying out sections, runners or details as table rows. What is decided
 * here is layout: ticks, indents, step marks and line feeds. The functions keep no state and
 * return the finished string, so showing it is left to the caller.
 */
#include "ConfirmationScreens.h"

#include "TextTable.h"
#include "state/ConfirmationTexts.h"

namespace corvane::ctl {

namespace {

std::string checkbox(bool ticked)
{
    return ticked ? "[x] " : "[ ] ";
}

// The line feed goes at the end, so parts joined with + each start on a line of their own and a
// screen ends with a finished line.
std::string line(const std::string& text)
{
    return text + "\n";
}

std::string indented(const std::string& text)
{
    return "  " + text + "\n";
}

// The heading, then each step numbered, or marked with a check when the steps are ticked.
std::string steps(const StepsText& text)
{
    std::string out = line(text.heading);
    // The index starts at 0 and the numbers at 1: steps "a" and "b" become "  1 a" and "  2 b", or
    // "  ✓ a" and "  ✓ b" when ticked.
    for (std::size_t i = 0; i < text.steps.size(); ++i)
        out += indented((text.ticked ? "✓" : std::to_string(i + 1)) + " " + text.steps[i]);
    return out;
}

std::string totals(const CleanTotalsText& text)
{
    return line(text.freed.caption + " " + text.freed.figure) + line(text.summary);
}

} // namespace

std::string cleanOneRunnerScreen(const RunnerSnapshot& runner, const std::set<CleanupSection>& sections)
{
    const CleanOneRunnerText text = ConfirmationTexts::cleanOneRunner(runner, sections);
    std::vector<std::vector<std::string>> rows;
    // The checkbox is part of the first cell, so a tick and its title stay together in one column.
    for (const CleanSectionLine& section : text.sections)
        rows.push_back({checkbox(section.ticked) + section.section.title, section.section.explanation, section.size});
    // A missing work folder note adds an empty string rather than an empty line.
    return line(text.title) + line(text.subtitle) + totals(text.totals) + layOutTable(rows, "  ") +
           (text.workFolderNote ? indented(*text.workFolderNote) : "") + steps(text.whatHappens);
}

std::string cleanInactiveScreen(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& selectedIDs,
                                bool includeOldLogs)
{
    const CleanInactiveText text = ConfirmationTexts::cleanInactive(runners, selectedIDs, includeOldLogs);
    std::vector<std::vector<std::string>> rows;
    for (const CleanInactiveRunnerLine& runner : text.runners)
        rows.push_back({checkbox(runner.ticked) + runner.name, runner.hint, runner.size});
    // The old-logs option is a line outside the table, so its size follows the label after two
    // spaces and is not aligned with the runners' sizes.
    return line(text.title) + line(text.subtitle) + totals(text.totals) + layOutTable(rows, "  ") +
           line(checkbox(text.oldLogs.ticked) + text.oldLogs.label + "  " + text.oldLogs.size) + line(text.note);
}

std::string serviceActionScreen(const RunnerSnapshot& runner, const std::string& actionWord, bool warnsOfBusyJob,
                                bool acknowledged)
{
    const ServiceActionText text = ConfirmationTexts::serviceAction(runner, actionWord, warnsOfBusyJob);
    std::string out = line(text.title) + line(text.subtitle);
    // Without a busy-job warning there is nothing to acknowledge, and `acknowledged` has no effect
    // on the text.
    if (text.busyJobWarning)
        out += line(text.busyJobWarning->warning) + line(checkbox(acknowledged) + text.busyJobWarning->acknowledgement);
    return out;
}

std::string removeScreen(const RunnerSnapshot& runner, const PlatformTexts& texts)
{
    const RemovalText text = ConfirmationTexts::removal(runner, texts);
    return line(text.title) + line(text.subtitle) + line(text.trash.heading) + indented(text.trash.size) +
           indented(text.trash.path) + indented(text.trash.contents) + steps(text.whatHappens) + line(text.note);
}

std::string reinstateScreen(const RunnerSnapshot& runner, const std::string& labelsText)
{
    const ReinstateText text = ConfirmationTexts::reinstate(runner, labelsText);
    std::vector<std::vector<std::string>> details;
    // The order of this list is the order of the rows.
    for (const DetailLine& detail : {text.repo, text.name, text.labels, text.folder})
        details.push_back({detail.label, detail.value});
    return line(text.title) + line(text.subtitle) + layOutTable(details, "  ") + line(text.note) +
           steps(text.whatHappens);
}

} // namespace corvane::ctl
