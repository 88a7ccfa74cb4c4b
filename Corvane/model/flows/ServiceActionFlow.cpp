// Starting, stopping and restarting a runner's service.
#include "model/flows/ServiceActionFlow.h"

#include "model/ActionSupport.h"

namespace corvane::flows {
namespace {

using coordinator::ResultBanner;
using coordinator::ServiceAction;

// Names the step for the by-hand command only; runSteps decides by the action itself.
ServiceManager::Step stepOf(ServiceAction action)
{
    switch (action) {
    case ServiceAction::start:
        return ServiceManager::Step::start;
    case ServiceAction::stop:
        return ServiceManager::Step::stop;
    case ServiceAction::restart:
        break;
    }
    return ServiceManager::Step::restart;
}

// Whether the service ended as asked; a run that could not be launched is a failure.
QCoro::Task<bool> runSteps(std::shared_ptr<const CoordinatorCollaborators> c, RunnerSnapshot runner,
                           ServiceAction action, std::function<bool()> wanted)
{
    // Starts true so that a plain start, which skips the stop, passes the test before the start
    // below.
    bool done = true;
    try {
        // A restart takes both branches, stop and then start; a stop takes only this one, and a
        // start only the next.
        if (action != ServiceAction::start)
            done = ActionSupport::stopped(*c, co_await ActionSupport::run(c, ActionSupport::stopServicePlan(*c, runner)));
        // A failed stop ends a restart here, so the start is not tried on a service that may still
        // be running.
        if (done && action != ServiceAction::stop) {
            // Asked right before the start, since the caller may have gone while the stop was
            // awaited. A plain start asks it too.
            if (wanted && !wanted())
                co_return false; // a restart left half done is not done
            done = ActionSupport::started(co_await ActionSupport::run(c, ActionSupport::startServicePlan(*c, runner)));
        }
    } catch (const std::exception&) {
        done = false;
    }
    co_return done;
}

// The command covers the whole action: a restart that failed at its stop still offers the restart
// command, not just the stop.
ResultBanner failureBanner(const CoordinatorCollaborators& c, const RunnerSnapshot& runner, ServiceAction action,
                           const std::string& word)
{
    if (auto command = ActionSupport::byHandCommand(c, runner, stepOf(action)))
        return {"Failed to " + word + " " + runner.name + ": it needs an administrator. Run this in a terminal:", true,
                *command};
    return {"Failed to " + word + " " + runner.name + ".", true};
}

} // namespace

std::optional<ResultBanner> serviceActionRefusal(const RunnerSnapshot& runner)
{
    if (runner.launchAgentLabel)
        return std::nullopt;
    return ResultBanner{runner.name + " has no LaunchAgent service.", true};
}

QCoro::Task<ServiceActionOutcome> performServiceAction(std::shared_ptr<const CoordinatorCollaborators> c,
                                                       RunnerSnapshot runner, ServiceAction action,
                                                       std::function<bool()> wanted)
{
    // Refused before any command is built, so a runner without a service is left untouched.
    if (auto refusal = serviceActionRefusal(runner))
        co_return ServiceActionOutcome{*refusal, false};
    const std::string word = ActionSupport::lowercased(coordinator::actionWord(action));
    // The runner is passed as a copy because its name and service are needed again for the
    // banners.
    if (co_await runSteps(c, runner, action, std::move(wanted)))
        co_return ServiceActionOutcome{{runner.name + ": " + word + " completed.", false}, true};
    // A start or restart given up because `wanted` said no also ends here, as not done.
    co_return ServiceActionOutcome{failureBanner(*c, runner, action, word), false};
}

} // namespace corvane::flows
