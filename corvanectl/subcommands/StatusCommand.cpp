/*
 * Prints one refreshed status, as a text report or as a JSON object. readStatus accepts only the
 * two flags; run refreshes, renders the view in the chosen form and returns success. It asks for
 * no confirmation, and `fresh` takes effect through wantsFreshDiskUsage(), not in run.
 */
#include "subcommands/StatusCommand.h"

#include "Session.h"
#include "StatusJson.h"
#include "StatusReport.h"
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

constexpr CommandOption jsonOption{"json"};
constexpr CommandOption statusFreshOption{"fresh"};
constexpr CommandOption statusOptions[] = {jsonOption, statusFreshOption};

constexpr CommandSynopsis statusSynopses[] = {
    {"status [--json] [--fresh]", "what the popover shows, and every runner"},
};

constexpr std::string_view statusHelp =
    "Usage: corvanectl status [--json] [--fresh]\n\n"
    "Refreshes everything once (service status, GitHub, disk usage of runners that are not busy),\n"
    "then prints what the popover shows and the list of all runners. CPU use is a rate between\n"
    "the processes read at the start and at the end of the refresh, at least a quarter second\n"
    "apart. A folder measured in the last ten minutes, by Corvane or corvanectl, is not walked\n"
    "again; its size says how old it is.\n\n"
    "  --json     one JSON object instead (schemaVersion 1), for scripts and monitoring\n"
    "  --fresh    measure every folder's disk usage now\n"
    "  -h, --help this help\n";

CommandReading readStatus(const CommandArguments& args)
{
    if (auto error = args.requirePositional(0, ""))
        return *error;
    auto status = std::make_shared<StatusCommand>();
    status->json = args.isSet(jsonOption);
    status->fresh = args.isSet(statusFreshOption);
    return status;
}

} // namespace

// With `confirms` false, -y is not registered, so "status -y" is a usage error.
const CommandDescriptor statusDescriptor{"status", statusSynopses, statusHelp, false, statusOptions, readStatus};

QCoro::Task<int> StatusCommand::run(Session& session, bool) const
{
    const StatusView view = co_await session.refreshed();
    // The JSON is indented by two spaces with all non-ASCII characters escaped. Bytes that are not
    // valid UTF-8 are replaced; under the library's default handler a single such byte in a name
    // would make dump() throw and lose the whole output.
    if (json)
        session.console().outVerbatim(
            statusJson(view).dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    else
        session.console().out(statusReport(view));
    co_return ExitStatus::success;
}

} // namespace corvane::ctl
