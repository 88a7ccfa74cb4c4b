#include "CommandLine.h"
#include "HelpTexts.h"
#include "state/CleanupSectionTexts.h"

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

using coordinator::ServiceAction;

Invocation invocation(const QStringList& arguments)
{
    ParsedCommandLine parsed = parseCommandLine(arguments);
    if (auto* error = std::get_if<UsageError>(&parsed))
        ADD_FAILURE() << error->message;
    EXPECT_TRUE(std::holds_alternative<Invocation>(parsed)) << arguments.join(' ').toStdString();
    return std::holds_alternative<Invocation>(parsed) ? std::get<Invocation>(parsed) : Invocation{};
}

TEST(CommandLineTest, ReadsEachCommandAndItsOptions)
{
    EXPECT_TRUE(std::get<StatusCommand>(invocation({"status", "--json"}).command).json);
    EXPECT_FALSE(std::get<StatusCommand>(invocation({"status"}).command).json);
    EXPECT_EQ(std::get<MetricsCommand>(invocation({"metrics", "--output=/tmp/c.prom"}).command).outputFile, "/tmp/c.prom");
    EXPECT_EQ(std::get<MetricsCommand>(invocation({"metrics"}).command).outputFile, std::nullopt);
    // Only status and metrics measure disk usage anew on request.
    EXPECT_TRUE(wantsFreshDiskUsage(invocation({"status", "--json", "--fresh"})));
    EXPECT_TRUE(wantsFreshDiskUsage(invocation({"metrics", "--fresh", "--output", "/tmp/c.prom"})));
    EXPECT_FALSE(wantsFreshDiskUsage(invocation({"status"})));
    EXPECT_FALSE(wantsFreshDiskUsage(invocation({"remove", "r1"})));

    const Invocation clean = invocation({"clean", "a", "b", "--sections", "oldLogs, checkouts", "-y"});
    EXPECT_TRUE(clean.yes);
    EXPECT_EQ(std::get<CleanCommand>(clean.command).runners, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::get<CleanCommand>(clean.command).sections,
              (std::set<CleanupSection>{CleanupSection::oldLogs, CleanupSection::checkouts}));
    EXPECT_EQ(std::get<CleanCommand>(invocation({"clean", "a"}).command).sections, defaultCleanSections());

    const auto inactive = std::get<CleanInactiveCommand>(
        invocation({"clean", "--inactive", "--old-logs", "--except", "a", "b", "--except", "c"}).command);
    EXPECT_TRUE(inactive.oldLogs);
    EXPECT_EQ(inactive.except, (std::vector<std::string>{"a", "c", "b"}));

    const auto service = std::get<ServiceCommand>(invocation({"service", "restart", "mac-1", "--force"}).command);
    EXPECT_EQ(service.action, ServiceAction::restart);
    EXPECT_EQ(service.runner, "mac-1");
    EXPECT_TRUE(service.force);

    EXPECT_EQ(std::get<RemoveCommand>(invocation({"remove", "--", "-odd-name"}).command).runner, "-odd-name");
    EXPECT_EQ(std::get<ReinstateCommand>(invocation({"reinstate", "x", "--labels", ""}).command).labels, "");
    EXPECT_EQ(std::get<ReinstateCommand>(invocation({"reinstate", "x"}).command).labels, std::nullopt);
    EXPECT_EQ(std::get<AddFolderCommand>(invocation({"add-folder", "runners/a"}).command).path, "runners/a");
}

TEST(CommandLineTest, RefusesWhatMakesNoCommand)
{
    struct Row {
        QStringList arguments;
        const char* message;
    };
    const Row rows[] = {
        {{"frobnicate"}, "corvanectl: unknown command 'frobnicate'\nRun 'corvanectl --help' for the commands."},
        {{"status", "--yes"}, "corvanectl status: Unknown option 'yes'.\nRun 'corvanectl status --help' for its usage."},
        {{"status", "extra"}, "corvanectl status: unexpected argument 'extra'\nRun 'corvanectl status --help' for its usage."},
        {{"metrics", "--output"}, "corvanectl metrics: Missing value after '--output'.\nRun 'corvanectl metrics --help' for its usage."},
        {{"clean"}, "corvanectl clean: missing RUNNER (or --inactive)\nRun 'corvanectl clean --help' for its usage."},
        {{"clean", "a", "--sections", "checkouts,caches"},
         "corvanectl clean: unknown section 'caches' (checkouts, toolCache, actionsAndTemp, oldLogs)\n"
         "Run 'corvanectl clean --help' for its usage."},
        {{"clean", "a", "--sections", ""},
         "corvanectl clean: unknown section '' (checkouts, toolCache, actionsAndTemp, oldLogs)\n"
         "Run 'corvanectl clean --help' for its usage."},
        {{"clean", "a", "--old-logs"}, "corvanectl clean: --old-logs needs --inactive\nRun 'corvanectl clean --help' for its usage."},
        {{"clean", "--inactive", "a"},
         "corvanectl clean: --inactive takes no RUNNER; leave runners out with --except\n"
         "Run 'corvanectl clean --help' for its usage."},
        {{"clean", "--inactive", "--sections", "checkouts"},
         "corvanectl clean: --sections is for named runners; with --inactive choose --old-logs\n"
         "Run 'corvanectl clean --help' for its usage."},
        {{"service", "pause", "a"},
         "corvanectl service: unknown action 'pause' (start, stop or restart)\nRun 'corvanectl service --help' for its usage."},
        {{"service", "stop"}, "corvanectl service: missing RUNNER\nRun 'corvanectl service --help' for its usage."},
        {{"remove", "a", "b"}, "corvanectl remove: unexpected argument 'b'\nRun 'corvanectl remove --help' for its usage."},
        {{"add-folder"}, "corvanectl add-folder: missing PATH\nRun 'corvanectl add-folder --help' for its usage."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        ParsedCommandLine parsed = parseCommandLine(row.arguments);
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message, row.message);
    }
}

TEST(CommandLineTest, EveryCommandHasItsHelp)
{
    for (const char* command : {"status", "metrics", "clean", "service", "remove", "reinstate", "add-folder"}) {
        SCOPED_TRACE(command);
        for (const QStringList& arguments : {QStringList{command, "--help"}, QStringList{command, "-h"},
                                             QStringList{"help", command}, QStringList{command, "x", "--help"}}) {
            ParsedCommandLine parsed = parseCommandLine(arguments);
            ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
            EXPECT_EQ(std::get<HelpRequest>(parsed).text, commandHelp(command));
        }
        EXPECT_EQ(std::string(commandHelp(command)).rfind(std::string("Usage: corvanectl ") + command, 0), 0u);
    }
    ParsedCommandLine program = parseCommandLine({"--help"});
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(program));
    EXPECT_EQ(std::get<HelpRequest>(program).text, programHelp());
    EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine({})));
}

} // namespace
} // namespace corvane::ctl
