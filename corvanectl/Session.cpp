#include "Session.h"

#include "Confirmation.h"
#include "CoordinatorStatusView.h"
#include "MetricsExposition.h"
#include "RunnerSelection.h"
#include "StatusJson.h"
#include "StatusReport.h"
#include "common/DisplayText.h"
#include "filesystem/FileSystemReader.h"
#include "filesystem/Paths.h"
#include "model/PopoverViewModel.h"
#include "services/AtomicFile.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerStatusText.h"

#include <algorithm>
#include <system_error>

namespace corvane::ctl {

namespace {

// The runner discovery made of an added folder: the one at that path, or the same folder by identity.
const RunnerSnapshot* runnerAt(const std::vector<RunnerSnapshot>& runners, const std::filesystem::path& folder,
                               const std::optional<FileIdentity>& identity)
{
    auto found = std::find_if(runners.begin(), runners.end(), [&](const RunnerSnapshot& r) {
        return paths::standardized(r.rootURL) == folder || (identity && r.identity == identity);
    });
    return found == runners.end() ? nullptr : &*found;
}

} // namespace

QCoro::Task<int> Session::run(Invocation invocation)
{
    const bool yes = invocation.yes;
    struct Dispatch {
        Session& session;
        bool yes;
        QCoro::Task<int> operator()(StatusCommand c) const { return session.status(c); }
        QCoro::Task<int> operator()(MetricsCommand c) const { return session.metrics(std::move(c)); }
        QCoro::Task<int> operator()(CleanCommand c) const { return session.clean(std::move(c), yes); }
        QCoro::Task<int> operator()(CleanInactiveCommand c) const { return session.cleanInactive(std::move(c), yes); }
        QCoro::Task<int> operator()(ServiceCommand c) const { return session.service(std::move(c), yes); }
        QCoro::Task<int> operator()(RemoveCommand c) const { return session.remove(std::move(c), yes); }
        QCoro::Task<int> operator()(ReinstateCommand c) const { return session.reinstate(std::move(c), yes); }
        QCoro::Task<int> operator()(AddFolderCommand c) const { return session.addFolder(std::move(c)); }
    };
    co_return co_await std::visit(Dispatch{*this, yes}, std::move(invocation.command));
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

QCoro::Task<int> Session::status(StatusCommand command)
{
    const StatusView view = co_await refreshed();
    if (command.json)
        deps_.console.outVerbatim(statusJson(view).dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    else
        deps_.console.out(statusReport(view));
    co_return ExitStatus::success;
}

QCoro::Task<int> Session::metrics(MetricsCommand command)
{
    const std::string exposition = metricsExposition(co_await refreshed());
    if (!command.outputFile) {
        deps_.console.outVerbatim(exposition); // holds no control character of its own
        co_return ExitStatus::success;
    }
    if (auto error = replaceFileContents(*command.outputFile, exposition)) {
        deps_.console.err("Could not write " + *command.outputFile + ": " + *error + "\n");
        co_return ExitStatus::actionFailed;
    }
    co_return ExitStatus::success;
}

QCoro::Task<int> Session::addFolder(AddFolderCommand command)
{
    std::error_code error;
    const std::filesystem::path folder = paths::standardized(std::filesystem::absolute(command.path, error));
    // The application's chooser returns only existing folders; a path that is none is a typing error.
    if (error || !deps_.fileReader->isDirectory(folder))
        co_return refuse("corvanectl add-folder: " + command.path + " is not a folder.");
    co_await deps_.viewModel.fullRefresh();
    deps_.addUserAddedRoot(folder);
    deps_.viewModel.rebuildNow();
    const StatusView view = statusViewOf(deps_.viewModel);
    const RunnerSnapshot* runner = runnerAt(view.runners, folder, deps_.fileReader->identityIfReadable(folder));
    if (!runner) {
        deps_.console.err("Added " + folder.string() + ", but no runner was found there.\n");
        co_return ExitStatus::actionFailed;
    }
    deps_.console.out("Watching " + DisplayText::oneLine(folder.string()) + "\n" + DisplayText::oneLine(runner->name) + "  " +
                      RunnerStatusText::allRunnersStatus(*runner, view.now, view.stuckThresholdHours) +
                      (runner->diskUsage ? "  " + RunnerFormatting::formatSize(runner->diskUsage->totalBytes()) : "") +
                      "  " + runner->id + "\n");
    co_return ExitStatus::success;
}

} // namespace corvane::ctl
