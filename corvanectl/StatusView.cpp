#include "StatusView.h"

#include <algorithm>

namespace corvane::ctl {

bool StatusView::isUnregistered(const RunnerSnapshot& runner) const
{
    return containsRunner(unregisteredRunners, runner);
}

bool containsRunner(const std::vector<RunnerSnapshot>& runners, const RunnerSnapshot& runner)
{
    return std::any_of(runners.begin(), runners.end(), [&runner](const RunnerSnapshot& r) { return r.id == runner.id; });
}

} // namespace corvane::ctl
