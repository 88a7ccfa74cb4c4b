/*
 * Holds the steps commands share: refresh the coordinator and take its state as values, find a
 * runner in them, refuse or confirm, and turn the result banner into an exit status. A failed
 * lookup or a refusal is printed through refuse(), and the caller gets an empty optional.
 * reportResult() reads the banner the view model holds at that moment, so it belongs after the
 * awaited action.
 */
#include "Session.h"

#include "Confirmation.h"
#include "CoordinatorStatusView.h"
#include "RunnerSelection.h"
#include "common/DisplayText.h"
#include "model/PopoverViewModel.h"

namespace corvane::ctl {

QCoro::Task<int> Session::run(Invocation invocation)
{
    co_return co_await invocation.command->run(*this, invocation.yes);
}

QCoro::Task<StatusView> Session::refreshed()
{
    co_await deps_.viewModel.fullRefresh();
    co_return statusViewOf(deps_.viewModel);
}

std::optional<RunnerSnapshot> Session::select(const StatusView& view, const std::string& argument)
{
    auto selection = selectRunner(view.runners, argument);
    if (auto* error = std::get_if<RunnerSelectionError>(&selection)) {
        // The status refuse() returns is dropped here, so a caller that gets nullopt has to return
        // ExitStatus::refused itself, without printing a second message.
        refuse(error->message);
        return std::nullopt;
    }
    return std::get<RunnerSnapshot>(selection);
}

std::optional<RunnerSnapshot> Session::offered(
    const StatusView& view, const std::string& argument,
    const std::function<std::optional<std::string>(const RunnerSnapshot&)>& refusal)
{
    auto runner = select(view, argument);
    if (!runner)
        return std::nullopt;
    // Asked only about a runner that was found; a returned string blocks the action, nullopt lets
    // it through.
    if (auto reason = refusal(*runner)) {
        refuse(*reason);
        return std::nullopt;
    }
    return runner;
}

int Session::refuse(const std::string& message)
{
    deps_.console.err(message + "\n");
    return ExitStatus::refused;
}

bool Session::confirmed(const std::string& screen, bool yes)
{
    deps_.console.out(screen);
    return confirm(deps_.console, yes) == ConfirmationOutcome::proceed;
}

int Session::reportResult()
{
    const auto& banner = deps_.viewModel.resultBanner();
    // No banner counts as a failure, so a script does not read 0 for an action with no known
    // outcome.
    if (!banner) {
        deps_.console.err("The action ended without a result.\n");
        return ExitStatus::actionFailed;
    }
    // One line, whatever the names in it hold.
    const std::string message = DisplayText::oneLine(banner->message) + "\n";
    if (banner->isError) {
        // The command to run by hand goes on a line of its own, so it can be copied whole.
        deps_.console.err(message + (banner->command.empty() ? "" : "  " + DisplayText::oneLine(banner->command) + "\n"));
        return ExitStatus::actionFailed;
    }
    deps_.console.out(message);
    return ExitStatus::success;
}

} // namespace corvane::ctl
