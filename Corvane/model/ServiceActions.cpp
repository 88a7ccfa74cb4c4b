// Starting, stopping and restarting a runner's service: the flow runs it, this applies its outcome.
#include "model/PopoverViewModel.h"

#include "model/flows/ServiceActionFlow.h"

#include <QPointer>

namespace corvane {

void PopoverViewModel::finishAction()
{
    setScreen(Screen::popover());
    setActionInProgress(false);
}

QCoro::Task<> PopoverViewModel::performServiceAction(RunnerSnapshot runner, ServiceAction action)
{
    if (auto refusal = flows::serviceActionRefusal(runner)) {
        setResultBanner(refusal);
        setScreen(Screen::popover());
        co_return;
    }
    QPointer<PopoverViewModel> self(this);
    setActionInProgress(true);
    // Named, not a temporary of the awaited call: GCC 12 destroys such a temporary twice.
    std::function<bool()> wanted = [self] { return !self.isNull(); };
    const flows::ServiceActionOutcome outcome =
        co_await flows::performServiceAction(collaborators_, std::move(runner), action, std::move(wanted));
    if (!self)
        co_return;
    if (outcome.done)
        rebuildNow();
    setResultBanner(outcome.banner);
    finishAction();
}

} // namespace corvane
