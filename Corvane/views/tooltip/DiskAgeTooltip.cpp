/*
 * Builds a text callback that works out the measurement's age on each call. It holds its own copy
 * of the runner and a guarded pointer to the view model, so once that is destroyed only the lead
 * remains.
 */
#include "views/tooltip/DiskAgeTooltip.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerStatusText.h"

#include <QPointer>

namespace corvane {

RunnerTooltipAttachment::TextProvider diskAgeTooltip(const RunnerSnapshot& runner, PopoverViewModel& viewModel,
                                                     const QString& lead)
{
    return [runner, lead, coordinator = QPointer<PopoverViewModel>(&viewModel)] {
        auto age = coordinator ? RunnerStatusText::diskMeasuredText(runner, coordinator->now()) : std::nullopt;
        if (!age)
            return lead;
        const QString ageText = QString::fromStdString(*age);
        return lead.isEmpty() ? ageText : lead + QStringLiteral(" · ") + ageText;
    };
}

} // namespace corvane
