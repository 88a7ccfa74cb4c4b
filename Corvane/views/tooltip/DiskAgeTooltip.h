#pragma once

#include "state/RunnerSnapshot.h"
#include "views/tooltip/RunnerTooltipAttachment.h"

#include <QString>

namespace corvane {

class PopoverViewModel;

// A tooltip text that says how old the runner's disk measurement is, by the coordinator's time
// when the tooltip shows: `lead` and the age ("web-1 · measured 4 min ago"), the age alone when
// `lead` is empty, `lead` alone while there is no measurement. A measurement may come from another
// run up to ten minutes earlier, so a size never shows without its age at hand.
RunnerTooltipAttachment::TextProvider diskAgeTooltip(const RunnerSnapshot& runner, PopoverViewModel& viewModel,
                                                     const QString& lead);

} // namespace corvane
