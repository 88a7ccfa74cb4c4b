/*
 * Starts, stops or restarts one runner's service. readService turns the two words into an action
 * and a runner; run refreshes, applies the refusal rule that fits the action, confirms and hands
 * the action to the view model. --force feeds the stop or restart rule and the screen, but does
 * not stand in for --yes.
 */
#include "subcommands/ServiceCommand.h"

#include "ConfirmationScreens.h"
#include "RunnerRules.h"
#include "Session.h"
#include "model/PopoverViewModel.h"
#include "state/RunnerOffers.h"
#include "subcommands/CommandArguments.h"

#include <optional>

namespace corvane::ctl {

namespace {

using coordinator::ServiceAction;

constexpr CommandOption forceOption{"force"};
constexpr CommandOption serviceOptions[] = {forceOption};

constexpr CommandSynopsis serviceSynopses[] = {
    {"service start|stop|restart RUNNER [--force]", "control a runner's service"},
};

constexpr std::string_view serviceHelp =
    "Usage: corvanectl service start|stop|restart RUNNER [--force] [--yes]\n\n"
    "Starts, stops or restarts the runner's launch-agent service. Start is offered for a\n"
    "stopped runner, stop and restart for a busy or idle one, all only for a runner under\n"
    "its own service.\n\n"
    "  --force    stop or restart a busy runner: I understand the running job will fail\n"
    "  -y, --yes  proceed without asking\n"
    "  -h, --help this help\n";

std::optional<ServiceAction> actionNamed(const std::string& name)
{
    if (name == "start")
        return ServiceAction::start;
    if (name == "stop")
        return ServiceAction::stop;
    if (name == "restart")
        return ServiceAction::restart;
    return std::nullopt;
}

CommandReading readService(const CommandArguments& args)
{
    const std::vector<std::string> positional = args.positional();
    // The action is checked before the number of arguments, so "service" alone asks for an action
    // and "service pause" is told that the action is unknown, not that RUNNER is missing.
    if (positional.empty())
        return args.usage("missing start, stop or restart");
    auto action = actionNamed(positional[0]);
    if (!action)
        return args.usage("unknown action '" + positional[0] + "' (start, stop or restart)");
    // The action counts as one of the two. One word is certain by now, so what can be missing is
    // the runner, and positional[1] below is in range.
    if (auto error = args.requirePositional(2, "RUNNER"))
        return *error;
    auto service = std::make_shared<ServiceCommand>();
    service->action = *action;
    service->runner = positional[1];
    service->force = args.isSet(forceOption);
    return service;
}

} // namespace

const CommandDescriptor serviceDescriptor{"service", serviceSynopses, serviceHelp, true, serviceOptions, readService};

QCoro::Task<int> ServiceCommand::run(Session& session, bool yes) const
{
    const StatusView view = co_await session.refreshed();
    const std::string word = coordinator::actionWord(action);
    const bool isStart = action == ServiceAction::start;
    auto chosen = session.offered(view, runner, [&](const RunnerSnapshot& r) {
        // `force` has no part in the rule for start: "service start a --force" is judged just like
        // "service start a".
        return isStart ? startRefusal(r, view.now) : stopOrRestartRefusal(r, word, force, view.now);
    });
    if (!chosen)
        co_return ExitStatus::refused;
    // Depends on the runner as found in this view and on the action, not on `force`; the screen
    // gets both and can relate them.
    const bool warns = RunnerOffers::needsBusyJobAcknowledgement(*chosen, isStart);
    if (!session.confirmed(serviceActionScreen(*chosen, word, warns, force), yes))
        co_return ExitStatus::refused;
    co_await session.viewModel().performServiceAction(*chosen, action);
    co_return session.reportResult();
}

} // namespace corvane::ctl
