#pragma once

#include "subcommands/CommandDescriptor.h"

#include <QStringList>

#include <memory>
#include <string>
#include <variant>

namespace corvane::ctl {

// What the user asked corvanectl to do, read from its arguments.
struct Invocation {
    std::shared_ptr<const CommandRequest> command;
    // Proceed without asking (the only way to act without a terminal).
    bool yes = false;
};
// --help of the program or of one command: the text to print.
struct HelpRequest {
    std::string text;
};

using ParsedCommandLine = std::variant<Invocation, HelpRequest, UsageError>;

// `arguments` without the program's own name; the command is looked up in CommandTable.
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// Whether the command asks for disk usage measured now, not reused from the shared cache.
bool wantsFreshDiskUsage(const Invocation& invocation);

} // namespace corvane::ctl
