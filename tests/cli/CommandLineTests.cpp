/*
 * Feeds argument lists to parseCommandLine and checks which of its three outcomes comes back: an
 * Invocation holding a command object, a UsageError with its exact message, or a HelpRequest with
 * its text. The helpers unwrap those outcomes for the tests: one takes the invocation out, one
 * casts its command to the expected type, one looks up the help text to compare with. The later
 * tests walk commandTable(), so the synopses, the option lists, the help texts and the parser are
 * held against each other. Commands are only parsed here, not carried out.
 */
#include "CommandLine.h"
#include "CommandTable.h"
#include "HelpTexts.h"
#include "state/CleanupSectionTexts.h"
#include "subcommands/AddFolderCommand.h"
#include "subcommands/CleanCommand.h"
#include "subcommands/MetricsCommand.h"
#include "subcommands/ReinstateCommand.h"
#include "subcommands/RemoveCommand.h"
#include "subcommands/ServiceCommand.h"
#include "subcommands/StatusCommand.h"

#include <regex>

#include <gtest/gtest.h>

namespace corvane::ctl {
namespace {

using coordinator::ServiceAction;

// Failures are recorded without ending the test: the caller gets a default Invocation when parsing
// gave anything else, so the expression around the call can still be evaluated and the remaining
// checks run.
Invocation invocation(const QStringList& arguments)
{
    ParsedCommandLine parsed = parseCommandLine(arguments);
    // Reported on its own because the expectation below names only the arguments, not the reason
    // they were refused.
    if (auto* error = std::get_if<UsageError>(&parsed))
        ADD_FAILURE() << error->message;
    // Also catches a HelpRequest, which is no usage error but no invocation either.
    EXPECT_TRUE(std::holds_alternative<Invocation>(parsed)) << arguments.join(' ').toStdString();
    return std::holds_alternative<Invocation>(parsed) ? std::get<Invocation>(parsed) : Invocation{};
}

// What the invocation asks of `Request`'s command; a failure when it asks another command.
template <class Request>
const Request& request(const Invocation& invocation)
{
    // Static, so the reference handed out on a mismatch stays valid after the return. Its fields
    // have default values, so further expectations may fail as well; the failure added below tells
    // the real cause.
    static const Request none;
    // A null command gives a null result here too, and is reported like a command of another type.
    const auto* found = dynamic_cast<const Request*>(invocation.command.get());
    if (!found)
        ADD_FAILURE() << "another command than " << typeid(Request).name();
    // The reference points into the command that the invocation holds. Reading a field in the same
    // expression as a temporary invocation is fine; a result kept for longer has to be copied.
    return found ? *found : none;
}

std::string help(const char* command)
{
    // An unknown name yields an empty text, which cannot begin with "Usage: corvanectl", so the
    // test of each command's help fails on it instead of comparing nothing with nothing.
    const CommandDescriptor* descriptor = findCommand(command);
    return descriptor ? commandHelp(*descriptor) : std::string();
}

TEST(CommandLineTest, ReadsEachCommandAndItsOptions)
{
    EXPECT_TRUE(request<StatusCommand>(invocation({"status", "--json"})).json);
    EXPECT_FALSE(request<StatusCommand>(invocation({"status"})).json);
    // The value may be joined with "=" as here or follow as the next argument, as in the --fresh
    // case further down.
    EXPECT_EQ(request<MetricsCommand>(invocation({"metrics", "--output=/tmp/c.prom"})).outputFile, "/tmp/c.prom");
    // No option is nullopt rather than an empty path, so the two remain distinguishable.
    EXPECT_EQ(request<MetricsCommand>(invocation({"metrics"})).outputFile, std::nullopt);
    // Only status and metrics measure disk usage anew on request.
    EXPECT_TRUE(wantsFreshDiskUsage(invocation({"status", "--json", "--fresh"})));
    EXPECT_TRUE(wantsFreshDiskUsage(invocation({"metrics", "--fresh", "--output", "/tmp/c.prom"})));
    EXPECT_FALSE(wantsFreshDiskUsage(invocation({"status"})));
    // The question may be put to an invocation of any command; one without the option, such as
    // remove, answers false.
    EXPECT_FALSE(wantsFreshDiskUsage(invocation({"remove", "r1"})));

    // The list has a space after its comma, which must not become part of the section's name.
    // Runners keep the order they were typed in, while sections form a set, so their order does
    // not matter.
    const Invocation clean = invocation({"clean", "a", "b", "--sections", "oldLogs, checkouts", "-y"});
    EXPECT_TRUE(clean.yes);
    EXPECT_EQ(request<CleanCommand>(clean).runners, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(request<CleanCommand>(clean).sections,
              (std::set<CleanupSection>{CleanupSection::oldLogs, CleanupSection::checkouts}));
    EXPECT_EQ(request<CleanCommand>(invocation({"clean", "a"})).sections, defaultCleanSections());

    // Plain auto copies the command. A reference would dangle, because the temporary invocation
    // that holds it ends with this statement. With --inactive the same word "clean" gives another
    // command type than it does with named runners.
    const auto inactive = request<CleanInactiveCommand>(
        invocation({"clean", "--inactive", "--old-logs", "--except", "a", "b", "--except", "c"}));
    EXPECT_TRUE(inactive.oldLogs);
    // Each --except takes one value, so "b" is read as a plain argument. The option values come
    // first, a and c, and the plain arguments after them, which gives a, c, b and not the typed
    // order.
    EXPECT_EQ(inactive.except, (std::vector<std::string>{"a", "c", "b"}));

    const auto service = request<ServiceCommand>(invocation({"service", "restart", "mac-1", "--force"}));
    EXPECT_EQ(service.action, ServiceAction::restart);
    EXPECT_EQ(service.runner, "mac-1");
    EXPECT_TRUE(service.force);

    // After "--" nothing is read as an option, which is how a runner whose name begins with a
    // hyphen can be named.
    EXPECT_EQ(request<RemoveCommand>(invocation({"remove", "--", "-odd-name"})).runner, "-odd-name");
    // Empty labels that were given and labels that were not given are different requests, "" and
    // nullopt; the parser must not merge them.
    EXPECT_EQ(request<ReinstateCommand>(invocation({"reinstate", "x", "--labels", ""})).labels, "");
    EXPECT_EQ(request<ReinstateCommand>(invocation({"reinstate", "x"})).labels, std::nullopt);
    // The parser hands the path on as typed, still relative.
    EXPECT_EQ(request<AddFolderCommand>(invocation({"add-folder", "runners/a"})).path, "runners/a");
}

// Messages are compared whole, including the second line, which sends the reader to the help of
// the command at fault, or to the program's help when the command itself is unknown.
TEST(CommandLineTest, RefusesWhatMakesNoCommand)
{
    struct Row {
        QStringList arguments;
        const char* message;
    };
    // An empty --sections value is not taken as "no sections": it counts as one section with an
    // empty name and is refused like "caches". The --inactive rows pin the pairs that exclude each
    // other: named runners and --sections on one side, --old-logs on the other.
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
        // Ends the test at the first row that parses, since std::get on another alternative would
        // throw. The trace names the row.
        ASSERT_TRUE(std::holds_alternative<UsageError>(parsed));
        EXPECT_EQ(std::get<UsageError>(parsed).message, row.message);
    }
}

TEST(CommandLineTest, EveryCommandHasItsHelp)
{
    // These names are written out by hand, so a new command has to be added here; the tests that
    // walk the table pick it up by themselves.
    for (const char* command : {"status", "metrics", "clean", "service", "remove", "reinstate", "add-folder"}) {
        SCOPED_TRACE(command);
        // The last form carries an argument that would be refused on its own, as "status extra" is
        // above. Asking for help must win over that error.
        for (const QStringList& arguments : {QStringList{command, "--help"}, QStringList{command, "-h"},
                                             QStringList{"help", command}, QStringList{command, "x", "--help"}}) {
            ParsedCommandLine parsed = parseCommandLine(arguments);
            ASSERT_TRUE(std::holds_alternative<HelpRequest>(parsed));
            EXPECT_EQ(std::get<HelpRequest>(parsed).text, help(command));
        }
        // Searching backwards from position 0 can match only at the start, so this is a "starts
        // with" check: 0 on a match, npos otherwise.
        EXPECT_EQ(help(command).rfind(std::string("Usage: corvanectl ") + command, 0), 0u);
    }
    ParsedCommandLine program = parseCommandLine({"--help"});
    ASSERT_TRUE(std::holds_alternative<HelpRequest>(program));
    EXPECT_EQ(std::get<HelpRequest>(program).text, programHelp());
    // Calling the program with no arguments is a usage error, not a request for help.
    EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine({})));
}

TEST(CommandLineTest, ProgramHelpListsTheTablesCommandsInColumns)
{
    // Descriptions begin after 42 characters: two of indent, the form, then padding. "status
    // [--json] [--fresh]" has 25 characters and gets 15 spaces. The form "service
    // start|stop|restart RUNNER [--force]" has 43, too many for the column, so its description
    // moves to the next line.
    EXPECT_EQ(programHelp(),
              "Usage: corvanectl COMMAND [OPTIONS]\n\n"
              "Watches and manages the self-hosted GitHub Actions runners of this machine, as the Corvane\n"
              "tray application does, from a terminal or a script.\n\n"
              "Commands:\n"
              "  status [--json] [--fresh]               what the popover shows, and every runner\n"
              "  metrics [--output FILE] [--fresh]       Prometheus text format, for node_exporter\n"
              "  clean RUNNER... [--sections LIST]       clean runners' cache\n"
              "  clean --inactive [--old-logs] [--except RUNNER...]\n"
              "                                          clean every inactive runner's cache\n"
              "  service start|stop|restart RUNNER [--force]\n"
              "                                          control a runner's service\n"
              "  remove RUNNER                           remove a runner GitHub dropped\n"
              "  reinstate RUNNER [--labels \"a, b\"]      register a dropped runner again\n"
              "  add-folder PATH                         watch a runner folder\n\n"
              "Run 'corvanectl COMMAND --help' for a command's options.\n"
              "Environment: CORVANE_LAUNCHCTL (the launchctl to run), CORVANE_GH (the gh to use).\n"
              "Exit status: 0 success, 1 an action ended with an error, 2 usage error, unknown or\n"
              "ambiguous runner, or refused confirmation.\n");
    for (const CommandDescriptor* command : commandTable()) {
        SCOPED_TRACE(std::string(command->name));
        for (const CommandSynopsis& synopsis : command->synopses)
            EXPECT_EQ(synopsis.form.rfind(command->name, 0), 0u) << synopsis.form;
        // Comparing pointers also proves the names unique: of two entries with the same name, the
        // lookup could return only one.
        EXPECT_EQ(findCommand(command->name), command);
    }
}

// A command's help and its parser agree: the help names every option the parser takes, and the
// parser takes every option the help names. Only the commands that confirm take --yes, and only
// their help explains the confirmation.
TEST(CommandLineTest, EveryCommandsHelpShowsExactlyTheOptionsItTakes)
{
    const std::string confirmation = "then asks \"Proceed? [y/N]\"";
    for (const CommandDescriptor* command : commandTable()) {
        const std::string name(command->name);
        SCOPED_TRACE(name);
        const std::string text = commandHelp(*command);
        EXPECT_NE(text.find("  -h, --help"), std::string::npos) << text;
        EXPECT_EQ(text.find("  -y, --yes") != std::string::npos, command->confirms) << text;
        EXPECT_EQ(text.find(confirmation) != std::string::npos, command->confirms) << text;
        for (const CommandOption& option : command->options) {
            std::string shown = "  --" + std::string(option.name);
            if (!option.valueName.empty())
                shown += " " + std::string(option.valueName);
            // The trailing space keeps a longer option from standing in for a shorter one: a
            // search for "  --old " does not match "  --old-logs".
            EXPECT_NE(text.find(shown + " "), std::string::npos) << shown;
        }
        // Needs a name of its own, because the iterator keeps a pointer to the expression while it
        // walks the text.
        const std::regex optionWord("--[a-z][a-z-]*");
        for (auto word = std::sregex_iterator(text.begin(), text.end(), optionWord); word != std::sregex_iterator(); ++word) {
            // The option is tried without the value or runner it may need, so other usage errors
            // are expected. "metrics --output" complains of a missing value, which still shows
            // that the option is known.
            ParsedCommandLine parsed = parseCommandLine({QString::fromStdString(name), QString::fromStdString(word->str())});
            const auto* error = std::get_if<UsageError>(&parsed);
            EXPECT_TRUE(!error || error->message.find("Unknown option") == std::string::npos) << error->message;
        }
    }
}

} // namespace
} // namespace corvane::ctl
