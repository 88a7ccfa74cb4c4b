#include "StatusView.h"

#include <algorithm>

namespace corvane::ctl {

const RunnerSnapshot* StatusView::runner(const std::string& id) const
{
    auto found = std::find_if(runners.begin(), runners.end(), [&id](const RunnerSnapshot& r) { return r.id == id; });
    return found == runners.end() ? nullptr : &*found;
}

bool StatusView::isUnregistered(const RunnerSnapshot& snapshot) const
{
    return std::any_of(unregisteredRunners.begin(), unregisteredRunners.end(),
                       [&snapshot](const RunnerSnapshot& r) { return r.id == snapshot.id; });
}

} // namespace corvane::ctl
