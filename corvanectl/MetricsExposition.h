#pragma once

#include "StatusView.h"

#include <string>

namespace corvane::ctl {

// The status as Prometheus text exposition (version 0.0.4): one family per measure, each with its
// HELP and TYPE lines, per-runner series labelled runner, id and repo. A series whose value is not
// known (registration GitHub did not answer for, CPU not yet sampled, disk not measured) is left
// out rather than reported as a number it does not have.
std::string metricsExposition(const StatusView& view);

// A label value with backslash, double quote and line feed escaped as the format requires.
std::string escapeLabelValue(const std::string& value);

} // namespace corvane::ctl
