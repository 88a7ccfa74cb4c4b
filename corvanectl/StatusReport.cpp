/*
 * Builds the text report from one StatusView. popoverReport() joins the sections, where an empty
 * string means that a section is left out, and allRunnersReport() lays out one row per runner;
 * statusReport() puts the first before the second. Names in table cells are made single-line by
 * layOutTable(), while droppedSection() writes names into running text and escapes them itself.
 * Its command hints take their argument from runnerArgument(), so a name that several runners
 * share is replaced by an id.
 */
#include "StatusReport.h"

#include "TextTable.h"
#include "common/DisplayText.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "state/RunnerStatusText.h"

#include <algorithm>
#include <cctype>

namespace corvane::ctl {

namespace {

std::string busySection(const StatusView& view)
{
    // The title is printed even with no busy runner, so this section is never empty; only the
    // totals and the rows drop out.
    std::string out = RunnerStatusText::busyTitle(view.busyRunners.size());
    if (!view.busyRunners.empty())
        out += "  " + RunnerStatusText::busyTotals(view.busyCPUPercentTotal, view.busyMemoryBytesTotal);
    out += "\n";
    std::vector<std::vector<std::string>> rows;
    for (const RunnerSnapshot& runner : view.busyRunners)
        rows.push_back({runner.name, RunnerStatusText::busyDetail(runner), RunnerFormatting::formatCPUPercent(runner.cpuPercent),
                        RunnerStatusText::busyElapsed(runner, view.now)});
    return out + layOutTable(rows, "  ");
}

std::string gitHubBanner(const StatusView& view)
{
    // The title decides: a setup command without a title is not printed.
    if (!view.gitHub.bannerTitle)
        return {};
    std::string out = "! " + *view.gitHub.bannerTitle + "\n";
    if (view.gitHub.setupCommand)
        out += "  Fix: " + *view.gitHub.setupCommand + "\n";
    return out;
}

std::string droppedSection(const StatusView& view)
{
    if (view.unregisteredRunners.empty())
        return {};
    std::string out = counted(view.unregisteredRunners.size(), "runner") + " not registered on GitHub\n";
    for (const RunnerSnapshot& runner : view.unregisteredRunners) {
        // The leading blank belongs to the optional part, so without it the sentence still ends in
        // "dropped it." with no stray space.
        const std::string dropped = runner.droppedAgoText ? " " + *runner.droppedAgoText : std::string();
        const std::string argument = runnerArgument(view, runner);
        out += "  " + DisplayText::oneLine(runner.name) + "\n    GitHub dropped it" + dropped +
               ". Jobs for it wait in the queue until it is back.\n    Reinstate: corvanectl reinstate " + argument +
               "   Remove: corvanectl remove " + argument + "\n";
    }
    return out;
}

std::string reclaimSection(const StatusView& view)
{
    const std::string header = "Cache you can reclaim  ";
    // With nothing to offer, a measurement still running shows as "Calculating"; otherwise the
    // empty string removes the section.
    if (!RunnerOffers::offersReviewAndClean(view.reclaimableBytesTotal))
        return view.isMeasuringDisk ? header + "Calculating\n" : std::string();
    std::string out = header + counted(view.cleanableInactiveRunners.size(), "inactive runner") + "\n  " +
                      RunnerFormatting::formatSize(view.reclaimableBytesTotal) + "\n";
    std::vector<std::vector<std::string>> rows;
    // A runner without a disk measurement is listed as 0, and one with a fresh measurement gets an
    // empty third cell, whose padding the table trims away.
    for (const RunnerSnapshot& runner : view.cleanableInactiveRunners)
        rows.push_back({runner.name,
                        RunnerFormatting::formatGigabytesNumber(runner.diskUsage ? runner.diskUsage->totalReclaimableBytes() : 0),
                        view.reusedDiskMeasurementText(runner).value_or("")});
    out += layOutTable(rows, "  ");
    return out + "  Review and clean " + RunnerFormatting::formatSize(view.reclaimableBytesTotal) +
           ": corvanectl clean --inactive\n";
}

// The size with, for a measurement reused from an earlier run, how old it is.
std::string sizeText(const StatusView& view, const RunnerSnapshot& runner)
{
    if (!runner.diskUsage)
        return {};
    const std::string size = RunnerFormatting::formatSize(runner.diskUsage->totalBytes());
    auto age = view.reusedDiskMeasurementText(runner);
    return age ? size + ", " + *age : size;
}

std::string offeredCommands(const StatusView& view, const RunnerSnapshot& runner)
{
    std::vector<std::string> commands;
    // This assigns the whole list, which loses nothing only because it comes first; the later
    // offers append to it.
    if (view.isUnregistered(runner))
        commands = {"reinstate", "remove"};
    if (RunnerOffers::offersStart(runner))
        commands.push_back("start");
    if (RunnerOffers::offersClean(runner))
        commands.push_back("clean");
    if (RunnerOffers::offersStopOrRestart(runner)) {
        commands.push_back("restart");
        commands.push_back("stop");
    }
    std::string text;
    // The separator goes before each command but the first: clean, restart and stop become "clean,
    // restart, stop", and no commands give an empty cell.
    for (const std::string& command : commands)
        text += (text.empty() ? "" : ", ") + command;
    return text;
}

bool needsNoQuoting(const std::string& text)
{
    // The empty string is ruled out separately, because all_of is true for an empty range and an
    // empty argument would vanish from a shell line. The characters are taken as unsigned char
    // since isalnum is undefined for negative values. "build-01" passes; "build 01" fails on its
    // blank.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

} // namespace

std::string counted(std::size_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string runnerArgument(const StatusView& view, const RunnerSnapshot& runner)
{
    // The count includes the runner itself, so 1 means unique. Two runners named "build" give 2
    // and both are shown by id.
    const auto sameName = std::count_if(view.runners.begin(), view.runners.end(),
                                        [&runner](const RunnerSnapshot& r) { return r.name == runner.name; });
    return sameName == 1 && needsNoQuoting(runner.name) ? runner.name : runner.id;
}

std::string popoverReport(const StatusView& view)
{
    // With no runners the hint replaces everything, the GitHub banner and the footer included.
    if (view.runners.empty())
        return "No runners found\nAdd a configured GitHub Actions runner folder to watch its state and disk cache.\n"
               "  corvanectl add-folder PATH\n";
    std::string out;
    // The order in the braces is the order on screen. Each section already ends in a line break,
    // so the one added here leaves a blank line after it.
    for (const std::string& section : {busySection(view), gitHubBanner(view), droppedSection(view), reclaimSection(view)})
        if (!section.empty())
            out += section + "\n";
    return out + RunnerStatusText::allRunnersTitle(view.runners.size()) + " ›  " + view.gitHub.footerText + "\n";
}

std::string allRunnersReport(const StatusView& view)
{
    // The header is laid out as an ordinary row, so a column is at least as wide as its heading.
    std::vector<std::vector<std::string>> rows = {{"NAME", "STATUS", "SIZE", "ID", "COMMANDS"}};
    for (const RunnerSnapshot& runner : view.runners)
        rows.push_back({runner.name, RunnerStatusText::allRunnersStatus(runner, view.now, view.stuckThresholdHours),
                        sizeText(view, runner), runner.id, offeredCommands(view, runner)});
    return RunnerStatusText::allRunnersTitle(view.runners.size()) + "\n" + layOutTable(rows, "  ");
}

std::string statusReport(const StatusView& view)
{
    std::string out = popoverReport(view);
    // Without runners the popover part is already the whole answer, and a table would be a header
    // alone.
    if (!view.runners.empty())
        out += "\n" + allRunnersReport(view);
    return out;
}

} // namespace corvane::ctl
