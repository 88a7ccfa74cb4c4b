/*
 * Turns the argument list into an invocation, a help text or a usage error, without running
 * anything. parseCommandLine deals with program help and the command's name, then readCommand lets
 * the command's descriptor read the rest.
 */
#include "CommandLine.h"

#include "CommandTable.h"
#include "HelpTexts.h"
#include "subcommands/CommandArguments.h"

namespace corvane::ctl {

namespace {

ParsedCommandLine readCommand(const CommandDescriptor& command, const QStringList& arguments)
{
    const CommandArguments args(command, arguments);
    // Parse errors win over a help request, and help is answered before the command reads its
    // arguments, so asking for help does not require them to be complete.
    if (auto error = args.parseError())
        return *error;
    if (args.helpAsked())
        return HelpRequest{commandHelp(command)};
    CommandReading read = command.read(args);
    if (auto* error = std::get_if<UsageError>(&read))
        return *error;
    // The get cannot throw, because the error alternative has already returned.
    return Invocation{std::get<std::shared_ptr<const CommandRequest>>(std::move(read)), args.yes()};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return UsageError{"corvanectl: missing COMMAND\n" + programHelp()};
    const std::string first = arguments.first().toStdString();
    if (first == "-h" || first == "--help" || first == "help") {
        // "help clean" gives that command's help; an unknown name after help falls back to the
        // program's help instead of an error.
        const CommandDescriptor* command = arguments.size() > 1 ? findCommand(arguments[1].toStdString()) : nullptr;
        return HelpRequest{command ? commandHelp(*command) : programHelp()};
    }
    const CommandDescriptor* command = findCommand(first);
    if (!command)
        return UsageError{"corvanectl: unknown command '" + first + "'\nRun 'corvanectl --help' for the commands."};
    return readCommand(*command, arguments.mid(1));
}

bool wantsFreshDiskUsage(const Invocation& invocation)
{
    return invocation.command && invocation.command->wantsFreshDiskUsage();
}

} // namespace corvane::ctl
