#pragma once

#include "StatusView.h"

namespace corvane {
class PopoverViewModel;
}

namespace corvane::ctl {

// The coordinator's published state and derived values, copied into one value for the renderers.
StatusView statusViewOf(const PopoverViewModel& viewModel);

} // namespace corvane::ctl
