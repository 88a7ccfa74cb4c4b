#include "CommandTable.h"

#include "commands/AddFolderCommand.h"
#include "commands/CleanCommand.h"
#include "commands/MetricsCommand.h"
#include "commands/ReinstateCommand.h"
#include "commands/RemoveCommand.h"
#include "commands/ServiceCommand.h"
#include "commands/StatusCommand.h"

#include <algorithm>

namespace corvane::ctl {

namespace {

// A new command is one file in commands/ and one line here.
const CommandDescriptor* const commands[] = {
    &statusDescriptor, &metricsDescriptor, &cleanDescriptor,     &serviceDescriptor,
    &removeDescriptor, &reinstateDescriptor, &addFolderDescriptor,
};

} // namespace

std::span<const CommandDescriptor* const> commandTable()
{
    return commands;
}

const CommandDescriptor* findCommand(std::string_view name)
{
    auto found = std::find_if(std::begin(commands), std::end(commands),
                              [name](const CommandDescriptor* command) { return command->name == name; });
    return found == std::end(commands) ? nullptr : *found;
}

} // namespace corvane::ctl
