/*
 * Builds the values that say which screen is shown and how the last GitHub check went, and turns a
 * check status into its texts. All four texts of a status are chosen together in one place, so
 * footer, banner, button and command cannot contradict each other. The public text functions each
 * build that set and hand out one field, and an absent optional means that part has no text.
 */
#include "model/CoordinatorTypes.h"

#include "config/GitHubHost.h"

namespace corvane::coordinator {

std::string actionWord(ServiceAction action)
{
    switch (action) {
    case ServiceAction::start:
        return "Start";
    case ServiceAction::stop:
        return "Stop";
    case ServiceAction::restart:
        return "Restart";
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers can
    // warn when a new action is left out.
    return {};
}

Screen Screen::cleanOneRunnerConfirm(RunnerSnapshot runner) { return {CleanOneRunnerConfirm{std::move(runner)}}; }
Screen Screen::reinstateConfirm(RunnerSnapshot runner) { return {ReinstateConfirm{std::move(runner)}}; }
Screen Screen::removeConfirm(RunnerSnapshot runner) { return {RemoveConfirm{std::move(runner)}}; }
Screen Screen::serviceActionConfirm(RunnerSnapshot runner, ServiceAction action)
{
    return {ServiceActionConfirm{std::move(runner), action}};
}
Screen Screen::popover() { return {Popover{}}; }
Screen Screen::allRunners() { return {AllRunners{}}; }
Screen Screen::cleanInactiveConfirm() { return {CleanInactiveConfirm{}}; }
Screen Screen::quitConfirm() { return {QuitConfirm{}}; }

const RunnerSnapshot* Screen::runner() const
{
    return std::visit(
        [](const auto& screen) -> const RunnerSnapshot* {
            // Decided per alternative at compile time: a screen type with a member called runner
            // yields its address, the others null. The pointer leads into this Screen, so it is
            // good only until the screen is reassigned or destroyed.
            if constexpr (requires { screen.runner; })
                return &screen.runner;
            else
                return nullptr;
        },
        value);
}

GitHubCheckStatus GitHubCheckStatus::ok(Date checkedAt) { return {Ok{checkedAt}}; }
GitHubCheckStatus GitHubCheckStatus::unknown(GitHubError error) { return {Unknown{std::move(error)}}; }
GitHubCheckStatus GitHubCheckStatus::notChecked() { return {NotChecked{}}; }

const GitHubError* GitHubCheckStatus::error() const
{
    // Null for the two other cases; otherwise the pointer has the same limited life as the status
    // itself.
    auto* unknown = std::get_if<Unknown>(&value);
    return unknown ? &unknown->error : nullptr;
}

namespace GitHubStatusTexts {
namespace {

// The four texts of one status, absent ones empty.
struct Texts {
    std::string footer;
    std::optional<std::string> bannerTitle;
    std::optional<std::string> bannerActionTitle;
    std::optional<std::string> setupCommand;
};

Texts textsOfError(const GitHubError& error, const std::string& ghInstallCommand)
{
    using E = GitHubError;
    // A title without a button: neither an action nor a command goes with this error.
    if (auto* needsAdmin = std::get_if<E::NeedsAdmin>(&error.kind))
        return {"Needs admin", "Needs admin on " + needsAdmin->repo, {}, {}};
    if (error.is<E::RateLimited>())
        return {"GitHub: rate limited", "GitHub API rate limit reached", "Retry", {}};
    // With "brew install gh" the button reads "Copy brew install gh" and the command is "brew
    // install gh && gh auth login"; the && starts the sign-in only if the install succeeded.
    if (error.is<E::GhNotInstalled>())
        return {"Install gh", "gh CLI is not installed", "Copy " + ghInstallCommand, ghInstallCommand + " && gh auth login"};
    if (auto* signedOut = std::get_if<E::SignedOut>(&error.kind)) {
        // The default host needs no --hostname, so its texts leave the host out.
        if (signedOut->host == GitHubHost)
            return {"Sign in to gh", "GitHub account not connected", "Connect in Terminal", "gh auth login"};
        // A GitHub Enterprise host is named, and gh is told which host to sign in to.
        return {"Sign in to gh for " + signedOut->host, "GitHub account not connected for " + signedOut->host,
                "Connect in Terminal", "gh auth login --hostname " + signedOut->host};
    }
    if (error.is<E::NetworkError>())
        return {"GitHub: unknown", "GitHub unreachable", "Retry", {}};
    return {"GitHub: unknown", {}, {}, {}}; // other: a footer only
}

// The install command may be left out when only the footer or banner title is wanted, since
// neither contains it.
Texts textsOf(const GitHubCheckStatus& status, const std::string& ghInstallCommand = {})
{
    if (status.isOk())
        return {"GitHub: Connected", {}, {}, {}};
    if (const GitHubError* error = status.error())
        return textsOfError(*error, ghInstallCommand);
    return {"GitHub not checked", {}, {}, {}};
}

} // namespace

std::string footerText(const GitHubCheckStatus& status) { return textsOf(status).footer; }
std::optional<std::string> bannerTitle(const GitHubCheckStatus& status) { return textsOf(status).bannerTitle; }
std::optional<std::string> bannerActionTitle(const GitHubCheckStatus& status, const std::string& ghInstallCommand)
{
    return textsOf(status, ghInstallCommand).bannerActionTitle;
}
std::optional<std::string> setupCommand(const GitHubCheckStatus& status, const std::string& ghInstallCommand)
{
    return textsOf(status, ghInstallCommand).setupCommand;
}

} // namespace GitHubStatusTexts
} // namespace corvane::coordinator
