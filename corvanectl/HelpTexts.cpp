/*
 * Builds the --help texts. The program's help walks the command table and prints a line or two per
 * synopsis, so a command added to the table appears without a change here. A command's own help is
 * the text in its descriptor, followed by a shared note when the command asks for confirmation.
 */
#include "HelpTexts.h"

#include "CommandTable.h"

namespace corvane::ctl {

namespace {

constexpr std::string_view confirmationNote =
    "\nShows what the confirmation screen shows, then asks \"Proceed? [y/N]\". Without a terminal on\n"
    "standard input it refuses (exit status 2) unless --yes is given.\n"
    "RUNNER is a runner's id, or else its exact name (corvanectl status lists both).\n"
    "Exit status: 0 done, 1 the action ended with an error, 2 usage error, unknown or ambiguous\n"
    "runner, action not offered for the runner, or not confirmed.\n";

// Where what a command does starts in the program's list; a longer form has it on the next line.
constexpr std::size_t purposeColumn = 42;

// At least one space must separate the form from its purpose. With the indent of 2, a form of 39
// characters makes 41 and is padded to column 42; one of 40 makes 42, so the purpose moves to the
// next line, indented by 42 spaces.
std::string synopsisLine(const CommandSynopsis& synopsis)
{
    std::string line = "  " + std::string(synopsis.form);
    if (line.size() + 1 > purposeColumn)
        line += "\n" + std::string(purposeColumn, ' ');
    else
        line.resize(purposeColumn, ' ');
    return line + std::string(synopsis.purpose) + "\n";
}

} // namespace

std::string programHelp()
{
    std::string commands;
    for (const CommandDescriptor* command : commandTable())
        for (const CommandSynopsis& synopsis : command->synopses)
            commands += synopsisLine(synopsis);
    return "Usage: corvanectl COMMAND [OPTIONS]\n\n"
           "Watches and manages the self-hosted GitHub Actions runners of this machine, as the Corvane\n"
           "tray application does, from a terminal or a script.\n\n"
           "Commands:\n" +
           commands +
           "\nRun 'corvanectl COMMAND --help' for a command's options.\n"
           "Environment: CORVANE_LAUNCHCTL (the launchctl to run), CORVANE_GH (the gh to use).\n"
           "Exit status: 0 success, 1 an action ended with an error, 2 usage error, unknown or\n"
           "ambiguous runner, or refused confirmation.\n";
}

std::string commandHelp(const CommandDescriptor& command)
{
    // The note is added from the descriptor's `confirms` flag, so a command's own help text should
    // not repeat it.
    return std::string(command.help) + (command.confirms ? std::string(confirmationNote) : std::string());
}

} // namespace corvane::ctl
