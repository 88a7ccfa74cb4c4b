// The user actions of the command line: each refreshes, picks its runners, refuses what the
// popover would not offer, shows the confirmation screen's text, asks, and runs the coordinator's
// own operation, so preconditions, guards and result texts are the popover's.
#include "ConfirmationScreens.h"
#include "ProgressEcho.h"
#include "RunnerRules.h"
#include "Session.h"
#include "StatusReport.h"
#include "model/PopoverViewModel.h"
#include "state/RunnerFormatting.h"
#include "state/CleanupSectionTexts.h"
#include "state/RunnerOffers.h"

namespace corvane::ctl {

// The command is taken by value so that it lives in the coroutine's own frame across the awaits.
// All arguments are resolved against one view, and a single refused runner ends the whole command
// before the question is asked or anything is cleaned.
QCoro::Task<int> Session::clean(CleanCommand command, bool yes)
{
    const StatusView view = co_await refreshed();
    std::vector<RunnerSnapshot> runners;
    std::string screens;
    for (const std::string& argument : command.runners) {
        auto runner = offered(view, argument, [&view](const RunnerSnapshot& r) { return cleanRefusal(r, view.now); });
        if (!runner)
            co_return ExitStatus::refused;
        // A runner named twice is skipped the second time, so it gets one screen and is passed to
        // the clean once.
        if (containsRunner(runners, *runner))
            continue;
        // The newline goes between screens only, and all of them are joined so that one answer
        // covers every runner.
        screens += (screens.empty() ? "" : "\n") + cleanOneRunnerScreen(*runner, command.sections);
        runners.push_back(*runner);
    }
    if (!confirmed(screens, yes))
        co_return ExitStatus::refused;
    {
        // The inner block destroys the echo before reportResult runs, so the echo spans just the
        // clean itself.
        ProgressEcho echo(deps_.viewModel, deps_.console);
        co_await deps_.viewModel.clean(runners, command.sections);
    }
    co_return reportResult();
}

// Cleans the inactive runners the view lists as cleanable, minus the exceptions. The exceptions
// are resolved first, so one that cannot be selected refuses the command even when there would be
// nothing to review.
QCoro::Task<int> Session::cleanInactive(CleanInactiveCommand command, bool yes)
{
    const StatusView view = co_await refreshed();
    std::set<std::string> excepted;
    for (const std::string& argument : command.except) {
        auto runner = select(view, argument);
        if (!runner)
            co_return ExitStatus::refused;
        excepted.insert(runner->id);
    }
    // The test uses the view's total and does not subtract the excepted runners. Exactly
    // 100,000,000 bytes still goes on; less ends with success, since having nothing to do is not a
    // refusal.
    if (!RunnerOffers::offersReviewAndClean(view.reclaimableBytesTotal)) {
        deps_.console.out("Nothing to review: the inactive runners hold " +
                          RunnerFormatting::formatSize(view.reclaimableBytesTotal) +
                          " of cache you can reclaim, less than 100 MB. Clean one runner with corvanectl clean RUNNER.\n");
        co_return ExitStatus::success;
    }
    // Both collections are filled together and must agree: the screen receives the full cleanable
    // list plus the selected ids, while the clean receives only the selected snapshots.
    std::set<std::string> selected;
    std::vector<RunnerSnapshot> runners;
    for (const RunnerSnapshot& runner : view.cleanableInactiveRunners)
        if (!excepted.count(runner.id)) {
            selected.insert(runner.id);
            runners.push_back(runner);
        }
    // Stops here so that neither the question nor the clean is ever reached with an empty list.
    if (runners.empty())
        co_return refuse("Every inactive runner is left out; nothing to clean.");
    if (!confirmed(cleanInactiveScreen(view.cleanableInactiveRunners, selected, command.oldLogs), yes))
        co_return ExitStatus::refused;
    {
        ProgressEcho echo(deps_.viewModel, deps_.console);
        co_await deps_.viewModel.cleanInactive(runners, command.oldLogs);
    }
    co_return reportResult();
}

QCoro::Task<int> Session::service(ServiceCommand command, bool yes)
{
    const StatusView view = co_await refreshed();
    const std::string word = coordinator::actionWord(command.action);
    const bool isStart = command.action == coordinator::ServiceAction::start;
    // Starting has its own refusal check, which takes no force flag; force matters only for stop
    // and restart. The lambda's references stay valid because offered is called without suspending
    // this coroutine.
    auto runner = offered(view, command.runner, [&](const RunnerSnapshot& r) {
        return isStart ? startRefusal(r, view.now) : stopOrRestartRefusal(r, word, command.force, view.now);
    });
    if (!runner)
        co_return ExitStatus::refused;
    // True only when a busy runner is to be stopped or restarted; the screen gets it beside the
    // force flag.
    const bool warns = RunnerOffers::needsBusyJobAcknowledgement(*runner, isStart);
    if (!confirmed(serviceActionScreen(*runner, word, warns, command.force), yes))
        co_return ExitStatus::refused;
    co_await deps_.viewModel.performServiceAction(*runner, command.action);
    co_return reportResult();
}

QCoro::Task<int> Session::remove(RemoveCommand command, bool yes)
{
    const StatusView view = co_await refreshed();
    // Registration is asked of the view rather than read from the snapshot's own field, and the
    // refusal check receives the answer as an argument.
    auto runner = offered(view, command.runner, [&view](const RunnerSnapshot& r) {
        return removeRefusal(r, view.isUnregistered(r), view.now);
    });
    if (!runner)
        co_return ExitStatus::refused;
    if (!confirmed(removeScreen(*runner, deps_.viewModel.platformTexts()), yes))
        co_return ExitStatus::refused;
    co_await deps_.viewModel.remove(*runner);
    co_return reportResult();
}

QCoro::Task<int> Session::reinstate(ReinstateCommand command, bool yes)
{
    const StatusView view = co_await refreshed();
    auto runner = offered(view, command.runner, [&view](const RunnerSnapshot& r) {
        return reinstateRefusal(r, view.isUnregistered(r), view.now);
    });
    if (!runner)
        co_return ExitStatus::refused;
    PopoverViewModel& viewModel = deps_.viewModel;
    // The order matters: beginReinstate comes first, then labels from the command line replace the
    // text it left, and only then does the screen read the text back. The labels are not passed to
    // reinstate below; they travel through the view model.
    viewModel.beginReinstate(*runner);
    if (command.labels)
        viewModel.setReinstateLabelsText(*command.labels);
    if (!confirmed(reinstateScreen(*runner, viewModel.reinstateLabelsText()), yes))
        co_return ExitStatus::refused;
    co_await viewModel.reinstate(*runner);
    co_return reportResult();
}

} // namespace corvane::ctl
