/*
 * Registers a dropped runner again by driving the view model through the steps of its reinstate
 * screen. readReinstate takes exactly one runner and optional labels; run looks the runner up in a
 * refreshed view, lets reinstateRefusal judge it, and asks before acting. The label text lives in
 * the view model, so beginning, setting the labels, showing them and reinstating have to keep this
 * order.
 */
#include "subcommands/ReinstateCommand.h"

#include "ConfirmationScreens.h"
#include "RunnerRules.h"
#include "Session.h"
#include "model/PopoverViewModel.h"
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

constexpr CommandOption labelsOption{"labels", "TEXT"};
constexpr CommandOption reinstateOptions[] = {labelsOption};

constexpr CommandSynopsis reinstateSynopses[] = {
    {"reinstate RUNNER [--labels \"a, b\"]", "register a dropped runner again"},
};

constexpr std::string_view reinstateHelp =
    "Usage: corvanectl reinstate RUNNER [--labels \"a, b\"] [--yes]\n\n"
    "Registers a runner GitHub dropped again, with the same name, repository and work\n"
    "folder, through a one-hour token from gh that is never stored; then starts it.\n\n"
    "  --labels TEXT  the labels, separated by commas (default: the labels GitHub last\n"
    "                 reported, else self-hosted, macOS, ARM64 and the runner's name)\n"
    "  -y, --yes      proceed without asking\n"
    "  -h, --help     this help\n";

CommandReading readReinstate(const CommandArguments& args)
{
    if (auto error = args.requirePositional(1, "RUNNER"))
        return *error;
    auto reinstate = std::make_shared<ReinstateCommand>();
    reinstate->runner = args.positional()[0];
    // An empty text still counts as given: labels then holds "" and not nullopt, and is passed on
    // in place of the default.
    if (args.isSet(labelsOption))
        reinstate->labels = args.value(labelsOption);
    return reinstate;
}

} // namespace

const CommandDescriptor reinstateDescriptor{"reinstate", reinstateSynopses, reinstateHelp, true, reinstateOptions, readReinstate};

QCoro::Task<int> ReinstateCommand::run(Session& session, bool yes) const
{
    const StatusView view = co_await session.refreshed();
    // The rule takes registration state and time from the same view the runner is looked up in, so
    // both answers belong to one moment.
    auto chosen = session.offered(view, runner, [&view](const RunnerSnapshot& r) {
        return reinstateRefusal(r, view.isUnregistered(r), view.now);
    });
    if (!chosen)
        co_return ExitStatus::refused;
    PopoverViewModel& viewModel = session.viewModel();
    viewModel.beginReinstate(*chosen);
    if (labels)
        viewModel.setReinstateLabelsText(*labels);
    // Reads the labels back from the view model, so the user confirms the text it really holds,
    // whether typed or its default.
    if (!session.confirmed(reinstateScreen(*chosen, viewModel.reinstateLabelsText()), yes))
        co_return ExitStatus::refused;
    co_await viewModel.reinstate(*chosen);
    co_return session.reportResult();
}

} // namespace corvane::ctl
