/*
 * Takes one refreshed status and gives it out as Prometheus text, on the console or in a file.
 * readMetrics checks the arguments and fills the request; run builds the complete text before it
 * chooses where to send it. Nothing is confirmed here, so run ignores its second parameter. It
 * does not read `fresh` either: that reaches the session's side through wantsFreshDiskUsage().
 */
#include "subcommands/MetricsCommand.h"

#include "MetricsExposition.h"
#include "Session.h"
#include "services/AtomicFile.h"
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

constexpr CommandOption outputOption{"output", "FILE"};
constexpr CommandOption metricsFreshOption{"fresh"};
constexpr CommandOption metricsOptions[] = {outputOption, metricsFreshOption};

constexpr CommandSynopsis metricsSynopses[] = {
    {"metrics [--output FILE] [--fresh]", "Prometheus text format, for node_exporter"},
};

constexpr std::string_view metricsHelp =
    "Usage: corvanectl metrics [--output FILE] [--fresh]\n\n"
    "Refreshes everything once, as status does, then prints the status in Prometheus's text\n"
    "exposition format.\n\n"
    "  --output FILE  write FILE instead, through a temporary file beside it renamed over it, as\n"
    "                 node_exporter's textfile collector requires (name it *.prom)\n"
    "  --fresh        measure every folder's disk usage now\n"
    "  -h, --help     this help\n";

CommandReading readMetrics(const CommandArguments& args)
{
    // With a count of 0 nothing can be missing, so the name of the missing argument stays empty.
    if (auto error = args.requirePositional(0, ""))
        return *error;
    // "--output=" sets the option with an empty value; it is refused here instead of failing as a
    // write after a whole refresh.
    if (args.isSet(outputOption) && args.value(outputOption).empty())
        return args.usage("--output needs a file name");
    auto metrics = std::make_shared<MetricsCommand>();
    metrics->fresh = args.isSet(metricsFreshOption);
    // Without the option outputFile stays nullopt, which run takes as the order to print.
    if (args.isSet(outputOption))
        metrics->outputFile = args.value(outputOption);
    return metrics;
}

} // namespace

const CommandDescriptor metricsDescriptor{"metrics", metricsSynopses, metricsHelp, false, metricsOptions, readMetrics};

QCoro::Task<int> MetricsCommand::run(Session& session, bool) const
{
    const std::string exposition = metricsExposition(co_await session.refreshed());
    if (!outputFile) {
        session.console().outVerbatim(exposition); // holds no control character of its own
        co_return ExitStatus::success;
    }
    // replaceFileContents returns a message only on failure; the exit status then lets a calling
    // script notice it.
    if (auto error = replaceFileContents(*outputFile, exposition)) {
        session.console().err("Could not write " + *outputFile + ": " + *error + "\n");
        co_return ExitStatus::actionFailed;
    }
    co_return ExitStatus::success;
}

} // namespace corvane::ctl
