// The coordinator's clean: runs the clean flow and applies what it did.
#include "model/PopoverViewModel.h"

#include "model/CoordinatorCaches.h"
#include "model/flows/CleanFlow.h"

#include <QPointer>

namespace corvane {

QCoro::Task<> PopoverViewModel::clean(RunnerList runners, std::set<CleanupSection> sections)
{
    return cleanEach(flows::cleanOrder(std::move(runners), sections));
}

QCoro::Task<> PopoverViewModel::cleanInactive(RunnerList runners, bool includeOldLogs)
{
    return cleanEach(flows::inactiveCleanOrder(std::move(runners), includeOldLogs));
}

QCoro::Task<> PopoverViewModel::cleanEach(std::vector<flows::RunnerToClean> order)
{
    // The coordinator can be destroyed while the flow is suspended, so the callbacks hold this
    // guarded pointer instead of this. Progress text is then dropped, and the second callback
    // tells the flow whether the coordinator still exists.
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    flows::CleanReporting reporting{[self](std::string text) {
                                        if (self)
                                            self->setCleanProgressText(std::move(text));
                                    },
                                    [self] { return !self.isNull(); }};
    const flows::CleanOutcome outcome = co_await flows::clean(collaborators_, std::move(order), std::move(reporting));
    // No member may be touched past this point once the coordinator is gone.
    if (!self)
        co_return;
    // Sizes measured before the clean no longer hold, so they are dropped before rebuildNow.
    caches_->diskUsage.clear();
    rebuildNow();
    setResultBanner(outcome.banner);
    finishAction();
    setCleanProgressText(std::nullopt);
}

} // namespace corvane
