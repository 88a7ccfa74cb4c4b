// Reinstating a runner GitHub dropped: registered again under its old name, with the confirmed labels.
#include "model/flows/ReinstateFlow.h"

#include "commands/RunnerControl.h"
#include "model/ActionSupport.h"
#include "services/CommandRunning.h"
#include "services/FileRemoving.h"
#include "services/GitHubClientProtocol.h"

#include <variant>

namespace corvane::flows {
namespace {

using coordinator::ResultBanner;

const std::string notConfirmedUnregistered = "Reinstate is only allowed when GitHub confirms the runner is unregistered.";

// The runner's own configuration script in local-removal mode: it deletes only the registration
// files (".runner" and the credentials), asks nothing of GitHub and needs no token.
CommandPlan removeLocalRegistrationCommand(const std::filesystem::path& rootURL)
{
    return CommandPlan{rootURL / "config.sh", {"remove", "--local"}, {}, rootURL, 30};
}

// Drops what is left of the old registration, as the runner's own removal does, once its files
// are set aside: the script refuses to configure a folder that still holds ".runner". The
// token-based removal fails while the service is installed and for a runner GitHub already
// deleted, so the local removal follows whenever it did not succeed.
QCoro::Task<> dropLocalRegistration(std::shared_ptr<const CoordinatorCollaborators> c, RunnerSnapshot runner)
{
    const GitHubResult<std::string> token = co_await c->gitHubClient->removeToken(*runner.repoSlug);
    bool removed = false;
    if (const auto* removalToken = std::get_if<std::string>(&token))
        removed = co_await ActionSupport::runSucceeded(c, RunnerControl::removeLocalConfigCommand(runner.rootURL, *removalToken));
    if (!removed)
        co_await ActionSupport::runIgnoringOutcome(c, removeLocalRegistrationCommand(runner.rootURL));
}

// The registration command with a fresh token, or the banner of why there is none. Asked before
// anything is changed: once the old registration is dropped, a runner left without a new one is
// no longer a runner folder and cannot be reinstated again.
QCoro::Task<std::variant<CommandPlan, ResultBanner>> prepareRegistration(std::shared_ptr<const CoordinatorCollaborators> c,
                                                                         RunnerSnapshot runner,
                                                                         std::vector<std::string> labels)
{
    const GitHubResult<std::string> token = co_await c->gitHubClient->registrationToken(*runner.repoSlug);
    const auto* registrationToken = std::get_if<std::string>(&token);
    if (!registrationToken)
        co_return ResultBanner{"Could not get a registration token for " + runner.repoSlug->fullName() + ".", true};
    try {
        co_return RunnerControl::reinstateConfigureCommand(
            ReinstateConfig{runner.rootURL, *runner.repoSlug, runner.name, labels, runner.workFolderName},
            *registrationToken);
    } catch (const std::exception&) {
        // A name, label or work folder the strict rule refuses.
        co_return ResultBanner{"Failed to reinstate " + runner.name + ".", true};
    }
}

// Runs the registration; the banner of its failure, if it failed.
QCoro::Task<std::optional<ResultBanner>> configureAgain(std::shared_ptr<const CoordinatorCollaborators> c,
                                                        RunnerSnapshot runner, CommandPlan configure)
{
    try {
        if ((co_await ActionSupport::run(c, std::move(configure))).exitCode == 0)
            co_return std::nullopt;
        co_return ResultBanner{"config.sh failed while reinstating " + runner.name + ".", true};
    } catch (const std::exception&) {
        co_return ResultBanner{"Failed to reinstate " + runner.name + ".", true};
    }
}

// Starts the service again; only a failure to run the start counts, its exit code is not examined.
QCoro::Task<std::optional<ResultBanner>> startAgain(std::shared_ptr<const CoordinatorCollaborators> c, RunnerSnapshot runner)
{
    if (!runner.launchAgentLabel)
        co_return std::nullopt;
    try {
        // Only a failure to run the start counts, unless it failed for want of an administrator:
        // the user is then given the command (a restart, in case the stop was refused too).
        if (ActionSupport::started(co_await ActionSupport::run(c, ActionSupport::startServicePlan(*c, runner))))
            co_return std::nullopt;
    } catch (const std::exception&) {
        co_return ResultBanner{"Failed to reinstate " + runner.name + ".", true};
    }
    if (auto command = ActionSupport::byHandCommand(*c, runner, ServiceManager::Step::restart))
        co_return ResultBanner{"Reinstated " + runner.name + " on " + runner.repoSlug->fullName()
                                   + ", but its service did not start: it needs an administrator. Run this in a terminal:",
                               true, *command};
    co_return std::nullopt;
}

// Replaces the old registration by a new one and starts the service; the banner of the failure,
// if one happened. The old registration files are set aside first and put back when the new
// registration fails, so the folder stays a runner that can be reinstated again.
QCoro::Task<std::optional<ResultBanner>> registerAgain(std::shared_ptr<const CoordinatorCollaborators> c,
                                                       RunnerSnapshot runner, CommandPlan configure)
{
    if (!c->fileRemover->setAsideRegistration(runner.rootURL))
        co_return ResultBanner{"Failed to reinstate " + runner.name + ".", true};
    co_await dropLocalRegistration(c, runner);
    const std::optional<ResultBanner> failure = co_await configureAgain(c, runner, std::move(configure));
    if (failure) {
        c->fileRemover->putBackRegistration(runner.rootURL);
        co_return failure;
    }
    c->fileRemover->discardSetAsideRegistration(runner.rootURL);
    const std::optional<ResultBanner> startFailure = co_await startAgain(c, runner);
    co_return startFailure;
}

// A reinstate that ended with this banner, and without a change the coordinator must show.
ReinstateOutcome reinstateEndedWith(ResultBanner banner)
{
    return ReinstateOutcome{std::move(banner), std::nullopt, false};
}

} // namespace

std::optional<std::string> reinstateRefusal(const ReinstateInputs& inputs)
{
    const std::optional<GitHubRunnerState>& cached = inputs.dropped.cachedState;
    if (!inputs.gitHubChecked || !cached || !cached->isUnregistered())
        return notConfirmedUnregistered;
    if (!inputs.dropped.runner.repoSlug)
        return "Missing repository URL in .runner.";
    return std::nullopt;
}

QCoro::Task<ReinstateOutcome> reinstate(std::shared_ptr<const CoordinatorCollaborators> c, ReinstateInputs inputs,
                                        std::function<bool()> wanted)
{
    if (auto refusal = reinstateRefusal(inputs))
        co_return reinstateEndedWith({*refusal, true});
    const RunnerSnapshot& runner = inputs.dropped.runner;
    DropConfirmation confirmation = co_await confirmDropped(c->gitHubClient, inputs.dropped);
    if (wanted && !wanted())
        co_return ReinstateOutcome{};
    if (!confirmation.dropped)
        co_return ReinstateOutcome{{notConfirmedUnregistered, true}, std::move(confirmation.stillRegistered), false};
    std::variant<CommandPlan, ResultBanner> registration = co_await prepareRegistration(c, runner, inputs.labels);
    if (auto* refused = std::get_if<ResultBanner>(&registration))
        co_return reinstateEndedWith(*refused);
    if (runner.launchAgentLabel)
        co_await ActionSupport::runIgnoringOutcome(c, ActionSupport::stopServicePlan(*c, runner));
    CommandPlan configure = std::get<CommandPlan>(std::move(registration));
    if (auto failure = co_await registerAgain(c, runner, std::move(configure)))
        co_return reinstateEndedWith(*std::move(failure));
    co_return ReinstateOutcome{{"Reinstated " + runner.name + " on " + runner.repoSlug->fullName() + ".", false},
                               std::nullopt, true};
}

} // namespace corvane::flows
