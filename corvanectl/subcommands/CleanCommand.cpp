/*
 * Reads the `clean` arguments into one of two requests and carries it out. readClean picks the
 * inactive or the named form and returns a filled request or a usage error, so wrong arguments end
 * there, before any refresh. Each run takes one refreshed StatusView, settles every runner
 * argument against it, asks for confirmation on a screen built from that choice, and then awaits
 * the view model while a ProgressEcho lives. A run that gets as far as cleaning ends with
 * session.reportResult(); one that stops earlier returns its own exit status.
 */
#include "subcommands/CleanCommand.h"

#include "ConfirmationScreens.h"
#include "ProgressEcho.h"
#include "RunnerRules.h"
#include "Session.h"
#include "model/PopoverViewModel.h"
#include "state/CleanupSectionTexts.h"
#include "state/RunnerFormatting.h"
#include "state/RunnerOffers.h"
#include "subcommands/CommandArguments.h"

#include <QString>

#include <algorithm>
#include <iterator>
#include <optional>

namespace corvane::ctl {

namespace {

constexpr CommandOption sectionsOption{"sections", "LIST"};
constexpr CommandOption inactiveOption{"inactive"};
constexpr CommandOption oldLogsOption{"old-logs"};
constexpr CommandOption exceptOption{"except", "RUNNER"};
constexpr CommandOption cleanOptions[] = {sectionsOption, inactiveOption, oldLogsOption, exceptOption};

constexpr CommandSynopsis cleanSynopses[] = {
    {"clean RUNNER... [--sections LIST]", "clean runners' cache"},
    {"clean --inactive [--old-logs] [--except RUNNER...]", "clean every inactive runner's cache"},
};

constexpr std::string_view cleanHelp =
    "Usage: corvanectl clean RUNNER... [--sections LIST] [--yes]\n"
    "       corvanectl clean --inactive [--old-logs] [--except RUNNER...] [--yes]\n\n"
    "Cleans a runner's cache: its service is paused, the chosen sections are deleted item\n"
    "by item under the safety guard, and the service is started again. Only an idle runner\n"
    "under its own service can be cleaned by name.\n\n"
    "  --sections LIST   comma-separated: checkouts, toolCache, actionsAndTemp, oldLogs\n"
    "                    (default: checkouts,toolCache,actionsAndTemp)\n"
    "  --inactive        every inactive runner with cache to reclaim (offered from 100 MB)\n"
    "  --old-logs        with --inactive: also delete old runner logs\n"
    "  --except RUNNER   with --inactive: leave this runner out (repeatable; more RUNNERs\n"
    "                    may follow)\n"
    "  -y, --yes         proceed without asking\n"
    "  -h, --help        this help\n";

// Matches the whole name, case included, against the shared section texts; nullopt lets
// readSections quote the word it could not place.
std::optional<CleanupSection> sectionNamed(const std::string& name)
{
    for (const CleanupSectionText& text : cleanupSectionTexts)
        if (name == text.name)
            return text.section;
    return std::nullopt;
}

// Splits at commas and trims each piece, so "checkouts, oldLogs" gives two sections, and a
// repeated name collapses in the set. An empty piece, as a trailing comma leaves, is not skipped
// but looked up like any other name. The first unknown name ends the reading, so the caller gets
// the whole list or a message, not part of a list.
std::variant<std::set<CleanupSection>, std::string> readSections(const std::string& list)
{
    std::set<CleanupSection> chosen;
    for (const QString& piece : QString::fromStdString(list).split(u',')) {
        const std::string name = piece.trimmed().toStdString();
        auto section = sectionNamed(name);
        if (!section)
            return "unknown section '" + name + "' (checkouts, toolCache, actionsAndTemp, oldLogs)";
        chosen.insert(*section);
    }
    return chosen;
}

CommandReading readInactive(const CommandArguments& args)
{
    // Refused instead of ignored: otherwise the user would take the list as honoured, while this
    // form can only add old logs.
    if (args.isSet(sectionsOption))
        return args.usage("--sections is for named runners; with --inactive choose --old-logs");
    auto clean = std::make_shared<CleanInactiveCommand>();
    clean->oldLogs = args.isSet(oldLogsOption);
    clean->except = args.values(exceptOption);
    // "--except a b" leaves out a and b: runners after the option belong to it.
    if (clean->except.empty() && !args.positional().empty())
        return args.usage("--inactive takes no RUNNER; leave runners out with --except");
    // Qt gives an option just one word as its value: for "--except a b", values() holds a and
    // positional() holds b, and this loop joins them. Qt keeps no order between the two lists, so
    // a runner written before --except is left out as well.
    for (const std::string& runner : args.positional())
        clean->except.push_back(runner);
    return clean;
}

CommandReading readNamed(const CommandArguments& args)
{
    if (args.isSet(oldLogsOption) || args.isSet(exceptOption))
        return args.usage(std::string(args.isSet(oldLogsOption) ? "--old-logs" : "--except") + " needs --inactive");
    if (args.positional().empty())
        return args.usage("missing RUNNER (or --inactive)");
    auto clean = std::make_shared<CleanCommand>();
    clean->runners = args.positional();
    // A given list replaces the default, it does not extend it: "--sections oldLogs" cleans old
    // logs alone.
    clean->sections = defaultCleanSections();
    if (args.isSet(sectionsOption)) {
        auto read = readSections(args.value(sectionsOption));
        if (auto* message = std::get_if<std::string>(&read))
            return args.usage(*message);
        clean->sections = std::get<std::set<CleanupSection>>(read);
    }
    return clean;
}

CommandReading readClean(const CommandArguments& args)
{
    return args.isSet(inactiveOption) ? readInactive(args) : readNamed(args);
}

// Keeps the order of `runners`. `excepted` must hold runner ids, as resolved by select(), not the
// words the user typed.
std::vector<RunnerSnapshot> withoutExcepted(const std::vector<RunnerSnapshot>& runners, const std::set<std::string>& excepted)
{
    std::vector<RunnerSnapshot> kept;
    std::copy_if(runners.begin(), runners.end(), std::back_inserter(kept),
                 [&excepted](const RunnerSnapshot& runner) { return !excepted.count(runner.id); });
    return kept;
}

} // namespace

const CommandDescriptor cleanDescriptor{"clean", cleanSynopses, cleanHelp, true, cleanOptions, readClean};

QCoro::Task<int> CleanCommand::run(Session& session, bool yes) const
{
    const StatusView view = co_await session.refreshed();
    std::vector<RunnerSnapshot> chosen;
    std::string screens;
    // Every argument is settled before anything is cleaned: in "clean a b", a refusal of b ends
    // the command with a untouched too. All of them are judged by the same view and its one `now`.
    for (const std::string& argument : runners) {
        auto runner = session.offered(view, argument, [&view](const RunnerSnapshot& r) { return cleanRefusal(r, view.now); });
        if (!runner)
            co_return ExitStatus::refused;
        // Two arguments can lead to the same runner; it is shown and cleaned once.
        if (containsRunner(chosen, *runner))
            continue;
        screens += (screens.empty() ? "" : "\n") + cleanOneRunnerScreen(*runner, sections);
        chosen.push_back(*runner);
    }
    if (!session.confirmed(screens, yes))
        co_return ExitStatus::refused;
    {
        // The block ends the echo's life as soon as the clean has been awaited, before
        // reportResult() runs.
        ProgressEcho echo(session.viewModel(), session.console());
        co_await session.viewModel().clean(chosen, sections);
    }
    co_return session.reportResult();
}

QCoro::Task<int> CleanInactiveCommand::run(Session& session, bool yes) const
{
    const StatusView view = co_await session.refreshed();
    std::set<std::string> excepted;
    // An exception that selects no runner stops the command, since going on could clean a runner
    // the user meant to spare.
    for (const std::string& argument : except) {
        auto runner = session.select(view, argument);
        if (!runner)
            co_return ExitStatus::refused;
        excepted.insert(runner->id);
    }
    // Judged by the view's total before the exceptions are taken out, so leaving runners out does
    // not change this answer. Having too little to reclaim counts as success, not as a refusal.
    if (!RunnerOffers::offersReviewAndClean(view.reclaimableBytesTotal)) {
        session.console().out("Nothing to review: the inactive runners hold " +
                              RunnerFormatting::formatSize(view.reclaimableBytesTotal) +
                              " of cache you can reclaim, less than 100 MB. Clean one runner with corvanectl clean RUNNER.\n");
        co_return ExitStatus::success;
    }
    const std::vector<RunnerSnapshot> chosen = withoutExcepted(view.cleanableInactiveRunners, excepted);
    std::set<std::string> selected;
    for (const RunnerSnapshot& runner : chosen)
        selected.insert(runner.id);
    // Ensures that cleanInactive() gets at least one runner.
    if (chosen.empty())
        co_return session.refuse("Every inactive runner is left out; nothing to clean.");
    // The screen receives all cleanable runners plus the selected ids, so it can tell the left-out
    // ones apart; the clean itself receives only `chosen`.
    if (!session.confirmed(cleanInactiveScreen(view.cleanableInactiveRunners, selected, oldLogs), yes))
        co_return ExitStatus::refused;
    {
        ProgressEcho echo(session.viewModel(), session.console());
        co_await session.viewModel().cleanInactive(chosen, oldLogs);
    }
    co_return session.reportResult();
}

} // namespace corvane::ctl
