#include "shell/TerminalLauncher.h"

namespace corvane {

// Terminal.app is always there; `open` brings it to the front or starts it.
std::optional<TerminalCommand> TerminalLauncher::terminalCommand() const
{
    return TerminalCommand{QStringLiteral("/usr/bin/open"), {QStringLiteral("-a"), QStringLiteral("Terminal")}};
}

} // namespace corvane
