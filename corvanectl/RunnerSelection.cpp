/*
 * Finds the runner a command line argument means, first by id and then by exact name. It returns a
 * copy of the snapshot, or an error that tells the user how to name one.
 */
#include "RunnerSelection.h"

#include "common/DisplayText.h"

#include <algorithm>

namespace corvane::ctl {

std::variant<RunnerSnapshot, RunnerSelectionError> selectRunner(const std::vector<RunnerSnapshot>& runners,
                                                                const std::string& argument)
{
    // An id match wins at once, even if another runner has that text as its name.
    auto byID = std::find_if(runners.begin(), runners.end(), [&](const RunnerSnapshot& r) { return r.id == argument; });
    if (byID != runners.end())
        return *byID;
    // All matches are collected, since names may repeat: two runners named "build" give an error
    // listing both ids with their folders, never a silent pick of the first.
    std::vector<const RunnerSnapshot*> named;
    for (const RunnerSnapshot& runner : runners)
        if (runner.name == argument)
            named.push_back(&runner);
    if (named.size() == 1)
        return *named.front();
    // Cleaned for display only; the comparisons above use the argument as typed.
    const std::string shownArgument = DisplayText::oneLine(argument);
    if (named.empty())
        return RunnerSelectionError{"No runner has the id or name '" + shownArgument +
                                    "'. corvanectl status lists every runner with its id."};
    std::string ids;
    for (const RunnerSnapshot* runner : named)
        ids += "\n  " + runner->id + "  " + DisplayText::oneLine(runner->rootURL.string());
    return RunnerSelectionError{std::to_string(named.size()) + " runners are named '" + shownArgument +
                                "'; name one by its id:" + ids};
}

} // namespace corvane::ctl
