/*
 * Finds the desktop's terminal and starts it in the user's home folder. openTerminal() asks
 * terminalCommand() for the program, stops there when it gets none, and otherwise passes the
 * command to the injected or default start function, whose result it ignores.
 */
#include "shell/TerminalLauncher.h"

#include "platform/PlatformPaths.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <utility>

namespace corvane {

namespace {

// Looks names up in the PATH of the launcher's environment (the process's own when it has none).
TerminalLauncher::ExecutableLookup pathLookup(const QProcessEnvironment& environment)
{
    const QStringList searchPath = environment.value(QStringLiteral("PATH")).split(u':', Qt::SkipEmptyParts);
    return [searchPath](const QString& name) { return QStandardPaths::findExecutable(name, searchPath); };
}

bool startDetached(const TerminalCommand& command, const QString& workingDirectory)
{
    return QProcess::startDetached(command.program, command.arguments, workingDirectory);
}

} // namespace

// pathLookup() reads environment_ here, so that member must stay declared before lookup_. An empty
// function for lookup or start selects the default.
TerminalLauncher::TerminalLauncher(QProcessEnvironment environment, ExecutableLookup lookup, DetachedStart start)
    : environment_(std::move(environment))
    , lookup_(lookup ? std::move(lookup) : pathLookup(environment_))
    , start_(start ? std::move(start) : DetachedStart(startDetached))
{
}

void TerminalLauncher::openTerminal() const
{
    const std::optional<TerminalCommand> command = terminalCommand();
    if (!command)
        return;
    const QString home = QFile::decodeName(PlatformPaths(environment_).homeDirectory().c_str());
    start_(*command, home);
}

} // namespace corvane
