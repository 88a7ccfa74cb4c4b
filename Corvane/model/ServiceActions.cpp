// Starting, stopping and restarting a runner's service.
#include "model/PopoverViewModel.h"

#include "model/ActionSupport.h"

#include <QPointer>

namespace corvane {
namespace {

ServiceManager::Step stepOf(coordinator::ServiceAction action)
{
    switch (action) {
    case coordinator::ServiceAction::start:
        return ServiceManager::Step::start;
    case coordinator::ServiceAction::stop:
        return ServiceManager::Step::stop;
    case coordinator::ServiceAction::restart:
        break;
    }
    return ServiceManager::Step::restart;
}

} // namespace

void PopoverViewModel::finishAction()
{
    setScreen(Screen::popover());
    setActionInProgress(false);
}

QCoro::Task<> PopoverViewModel::performServiceAction(RunnerSnapshot runner, ServiceAction action)
{
    if (!runner.launchAgentLabel) {
        showResult(runner.name + " has no LaunchAgent service.", true);
        setScreen(Screen::popover());
        co_return;
    }
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    const std::string word = ActionSupport::lowercased(coordinator::actionWord(action));
    setActionInProgress(true);

    // A run that exits non-zero or times out has not done what was asked; only a stop of a
    // service that is not loaded counts as done.
    bool done = true;
    try {
        if (action != ServiceAction::start)
            done = ActionSupport::stopped(*c, co_await ActionSupport::run(c, ActionSupport::stopServicePlan(*c, runner)));
        if (self && done && action != ServiceAction::stop)
            done = ActionSupport::started(co_await ActionSupport::run(c, ActionSupport::startServicePlan(*c, runner)));
    } catch (const std::exception&) {
        done = false;
    }
    if (!self)
        co_return;
    if (done) {
        rebuildNow();
        showResult(runner.name + ": " + word + " completed.", false);
    } else if (auto command = ActionSupport::byHandCommand(*c, runner, stepOf(action))) {
        setResultBanner(ResultBanner{"Failed to " + word + " " + runner.name
                                         + ": it needs an administrator. Run this in a terminal:",
                                     true, *command});
    } else {
        showResult("Failed to " + word + " " + runner.name + ".", true);
    }
    finishAction();
}

} // namespace corvane
