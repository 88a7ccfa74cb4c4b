#pragma once

#include "StatusView.h"

#include <nlohmann/json.hpp>

namespace corvane::ctl {

// The stable machine-readable form of `status --json`, schema version 1: keys in a fixed order,
// times in RFC 3339 UTC with milliseconds, byte counts as integers, absent values as null.
nlohmann::ordered_json statusJson(const StatusView& view);

// One runner as it appears in the "runners" array.
nlohmann::ordered_json runnerJson(const RunnerSnapshot& runner, const StatusView& view);

} // namespace corvane::ctl
