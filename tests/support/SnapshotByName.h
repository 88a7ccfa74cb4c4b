#pragma once

#include "state/RunnerSnapshot.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

// The snapshot of the runner with this name; throws when the list has none, so a test fails
// with a message instead of reading past the end.
inline const RunnerSnapshot& snapshotNamed(const std::vector<RunnerSnapshot>& runners, const std::string& name)
{
    auto found = std::find_if(runners.begin(), runners.end(), [&](const RunnerSnapshot& s) { return s.name == name; });
    if (found == runners.end())
        throw std::runtime_error("no published snapshot named " + name);
    return *found;
}

} // namespace corvane::testing
