/*
 * Holds the fixed list of command descriptors and looks them up by name. The help order and the
 * lookup share one array, so a command added there appears in both.
 */
#include "CommandTable.h"

#include "subcommands/AddFolderCommand.h"
#include "subcommands/CleanCommand.h"
#include "subcommands/MetricsCommand.h"
#include "subcommands/ReinstateCommand.h"
#include "subcommands/RemoveCommand.h"
#include "subcommands/ServiceCommand.h"
#include "subcommands/StatusCommand.h"

#include <algorithm>

namespace corvane::ctl {

namespace {

// A new command is one file in subcommands/ and one line here.
const CommandDescriptor* const commands[] = {
    &statusDescriptor, &metricsDescriptor, &cleanDescriptor,     &serviceDescriptor,
    &removeDescriptor, &reinstateDescriptor, &addFolderDescriptor,
};

} // namespace

std::span<const CommandDescriptor* const> commandTable()
{
    // The span refers to an array of static storage duration, so callers may keep it.
    return commands;
}

const CommandDescriptor* findCommand(std::string_view name)
{
    auto found = std::find_if(std::begin(commands), std::end(commands),
                              [name](const CommandDescriptor* command) { return command->name == name; });
    // The search compares exact names and the first match wins, so names in the table must be
    // unique.
    return found == std::end(commands) ? nullptr : *found;
}

} // namespace corvane::ctl
