#pragma once

#include "subcommands/CommandDescriptor.h"

#include <string>

namespace corvane::ctl {

// The --help text of the program, listing every command of the table.
std::string programHelp();
// A command's --help text.
std::string commandHelp(const CommandDescriptor& command);

} // namespace corvane::ctl
