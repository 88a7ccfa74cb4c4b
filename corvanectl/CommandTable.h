#pragma once

#include "subcommands/CommandDescriptor.h"

#include <span>
#include <string_view>

namespace corvane::ctl {

// Every command of corvanectl, in the order the program's help lists them.
std::span<const CommandDescriptor* const> commandTable();

// The command of that name; none for an unknown name.
const CommandDescriptor* findCommand(std::string_view name);

} // namespace corvane::ctl
