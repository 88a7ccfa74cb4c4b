/*
 * Turns a runner snapshot or a GitHub error into a finished notice. The runner notices start from
 * aboutRunner, which fills in the runner's id and a plain "Show" button; dropped and
 * offlineTooLong then replace the action and its label, which have to change together. Nothing is
 * remembered between calls, so deciding whether a notice is due is left to the caller.
 */
#include "attention/AttentionTexts.h"

#include "common/DisplayText.h"
#include "state/OfflineDeadline.h"
#include "state/RunnerFormatting.h"

namespace corvane::AttentionTexts {
namespace {

using Kind = AttentionNotice::Kind;
using Action = AttentionNotice::Action;

AttentionNotice aboutRunner(Kind kind, const RunnerSnapshot& runner, std::string summary, std::string body)
{
    // The values are matched to the fields of AttentionNotice by position, so reordering that
    // struct means reordering this list.
    return {kind, runner.id, std::move(summary), std::move(body), Action::showRunner, "Show"};
}

std::string nameOf(const RunnerSnapshot& runner) { return DisplayText::oneLine(runner.name); }

} // namespace

AttentionNotice dropped(const RunnerSnapshot& runner)
{
    AttentionNotice notice = aboutRunner(
        Kind::droppedByGitHub, runner, nameOf(runner) + " was removed from GitHub",
        "GitHub no longer lists this runner, so it gets no jobs. Reinstate registers it again with the same "
        "name, labels and work folder.");
    notice.action = Action::reinstate;
    notice.actionLabel = "Reinstate";
    return notice;
}

AttentionNotice stuck(const RunnerSnapshot& runner, Date now)
{
    // With no busy start known, the elapsed time falls back to 0 instead of reading an empty
    // optional.
    const auto since = runner.localState.busySince();
    const std::string elapsed = RunnerFormatting::formatCompactDuration(since ? secondsBetween(*since, now) : 0);
    // A job titled Build gives “Build” has been running for..., in curly quotes; without a title
    // the sentence begins with "Its job".
    const std::string job = runner.jobTitle ? "\u201c" + DisplayText::oneLine(*runner.jobTitle) + "\u201d" : "Its job";
    return aboutRunner(Kind::stuckJob, runner, nameOf(runner) + " looks stuck",
                       job + " has been running for " + elapsed + ".");
}

AttentionNotice crashLooping(const RunnerSnapshot& runner)
{
    return aboutRunner(Kind::crashLooping, runner, nameOf(runner) + " keeps crashing",
                       "Its service exits with an error and is started again, over and over.");
}

AttentionNotice offlineTooLong(const RunnerSnapshot& runner, Date now)
{
    const double seconds = OfflineDeadline::offlineSeconds(runner, now).value_or(0);
    // The limits are plain text here, not computed from OfflineDeadline, so a changed limit has to
    // be edited in these sentences as well.
    const std::string deletes = runner.ephemeral ? "GitHub deletes ephemeral runners offline for 1 day."
                                                 : "GitHub deletes runners offline for 14 days.";
    AttentionNotice notice = aboutRunner(Kind::offlineTooLong, runner, nameOf(runner) + " is offline",
                                         nameOf(runner) + " has been offline for "
                                             + OfflineDeadline::formatOfflineDuration(seconds) + "; " + deletes
                                             + " Start it to keep its registration.");
    notice.action = Action::startService;
    notice.actionLabel = "Start";
    return notice;
}

// An empty result also tells nextAccessLost to keep its earlier state, so adding a case here
// changes which errors count as lost access, not just the wording.
std::optional<AttentionNotice> gitHubAccessLost(const GitHubError& error)
{
    using E = GitHubError;
    std::string body;
    if (error.is<E::SignedOut>())
        body = "gh is signed out. Run gh auth login in a terminal.";
    else if (auto* needsAdmin = std::get_if<E::NeedsAdmin>(&error.kind))
        body = "Reading the runners of " + DisplayText::oneLine(needsAdmin->repo) + " needs admin access.";
    else if (error.is<E::GhNotInstalled>())
        body = "The gh CLI is not installed. Install it and run gh auth login.";
    else
        return std::nullopt;
    return AttentionNotice{Kind::gitHubAccessLost, std::nullopt, "GitHub access lost", std::move(body),
                           Action::showRunner, "Show"};
}

} // namespace corvane::AttentionTexts
