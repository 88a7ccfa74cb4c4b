/*
 * Removes a dropped runner from this machine after a confirmation. readRemove demands exactly one
 * runner; run refreshes, lets removeRefusal judge the runner found in that view, shows the remove
 * screen and only then awaits the view model. A refusal or an unconfirmed screen returns before
 * anything is removed.
 */
#include "subcommands/RemoveCommand.h"

#include "ConfirmationScreens.h"
#include "RunnerRules.h"
#include "Session.h"
#include "model/PopoverViewModel.h"
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

constexpr CommandSynopsis removeSynopses[] = {
    {"remove RUNNER", "remove a runner GitHub dropped"},
};

constexpr std::string_view removeHelp =
    "Usage: corvanectl remove RUNNER [--yes]\n\n"
    "Removes a runner GitHub dropped from this machine: stops and uninstalls its service\n"
    "and moves its folder to the Trash. Nothing changes on GitHub. Not while it is busy.\n\n"
    "  -y, --yes  proceed without asking\n"
    "  -h, --help this help\n";

CommandReading readRemove(const CommandArguments& args)
{
    if (auto error = args.requirePositional(1, "RUNNER"))
        return *error;
    auto remove = std::make_shared<RemoveCommand>();
    remove->runner = args.positional()[0];
    return remove;
}

} // namespace

// The empty braces mean no options of its own; CommandArguments adds -h for every command and -y
// because `confirms` is true.
const CommandDescriptor removeDescriptor{"remove", removeSynopses, removeHelp, true, {}, readRemove};

QCoro::Task<int> RemoveCommand::run(Session& session, bool yes) const
{
    const StatusView view = co_await session.refreshed();
    // Whether the runner is unregistered is known to the view, not to the snapshot alone, hence
    // the capture.
    auto chosen = session.offered(view, runner, [&view](const RunnerSnapshot& r) {
        return removeRefusal(r, view.isUnregistered(r), view.now);
    });
    if (!chosen)
        co_return ExitStatus::refused;
    if (!session.confirmed(removeScreen(*chosen, session.viewModel().platformTexts()), yes))
        co_return ExitStatus::refused;
    co_await session.viewModel().remove(*chosen);
    co_return session.reportResult();
}

} // namespace corvane::ctl
