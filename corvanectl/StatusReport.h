#pragma once

#include "StatusView.h"

#include <string>

namespace corvane::ctl {

// The text form of `status`: the popover's sections in its order and with its texts (busy jobs,
// the GitHub banner with its fix, runners GitHub dropped, reclaimable cache, the footer), then the
// all-runners list with each runner's status text, folder size, id and the commands it offers.
std::string statusReport(const StatusView& view);

// The popover's part alone.
std::string popoverReport(const StatusView& view);
// The all-runners list alone.
std::string allRunnersReport(const StatusView& view);

// How a command names the runner: its name when that is unique and needs no quoting, else its id.
std::string runnerArgument(const StatusView& view, const RunnerSnapshot& runner);

// count + " " + noun, with an "s" for every count but 1.
std::string counted(std::size_t count, const std::string& noun);

} // namespace corvane::ctl
