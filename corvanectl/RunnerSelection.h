#pragma once

#include "state/RunnerSnapshot.h"

#include <string>
#include <variant>
#include <vector>

namespace corvane::ctl {

// A RUNNER argument names a runner by its id, or else by its exact name.
struct RunnerSelectionError {
    std::string message;
};

// The runner with `argument` as id; failing that, the one runner with it as name. No match, or a
// name several runners share (the message lists their ids), is an error.
std::variant<RunnerSnapshot, RunnerSelectionError> selectRunner(const std::vector<RunnerSnapshot>& runners,
                                                                const std::string& argument);

} // namespace corvane::ctl
