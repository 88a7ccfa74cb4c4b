#include "TerminalLauncher.h"

#include "PlatformPaths.h"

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

TerminalLauncher::TerminalLauncher(QProcessEnvironment environment, ExecutableLookup lookup, DetachedStart start)
    : m_environment(std::move(environment))
    , m_lookup(lookup ? std::move(lookup) : pathLookup(m_environment))
    , m_start(start ? std::move(start) : DetachedStart(startDetached))
{
}

void TerminalLauncher::openTerminal() const
{
    const std::optional<TerminalCommand> command = terminalCommand();
    if (!command)
        return;
    const QString home = QFile::decodeName(PlatformPaths(m_environment).homeDirectory().c_str());
    m_start(*command, home);
}

} // namespace corvane
