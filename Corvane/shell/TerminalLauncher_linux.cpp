#include "shell/TerminalLauncher.h"

namespace corvane {

// The first that exists of the user's $TERMINAL, the distribution's choice and the common
// terminals. $TERMINAL names one program; a value with arguments finds none and is passed over.
std::optional<TerminalCommand> TerminalLauncher::terminalCommand() const
{
    QStringList candidates{QStringLiteral("x-terminal-emulator"), QStringLiteral("xdg-terminal-exec"),
                           QStringLiteral("gnome-terminal"), QStringLiteral("konsole"), QStringLiteral("xterm")};
    const QString preferred = environment_.value(QStringLiteral("TERMINAL"));
    if (!preferred.isEmpty())
        candidates.prepend(preferred);
    for (const QString& candidate : candidates) {
        const QString program = lookup_(candidate);
        if (!program.isEmpty())
            return TerminalCommand{program, {}};
    }
    return std::nullopt;
}

} // namespace corvane
