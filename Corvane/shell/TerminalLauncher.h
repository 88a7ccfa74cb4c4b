#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvane {

// A program to start and its arguments, each one element; never handed to a shell.
struct TerminalCommand {
    QString program;
    QStringList arguments;

    bool operator==(const TerminalCommand&) const = default;
};

// Opens the desktop's terminal for the user to paste a fix into: started detached in the home
// folder, fire and forget. The program lookup and the start are injected for tests.
class TerminalLauncher {
public:
    // The full path of an executable name (a path is checked as it is); empty when there is none.
    // By default the environment's PATH is searched.
    using ExecutableLookup = std::function<QString(const QString& name)>;
    using DetachedStart = std::function<bool(const TerminalCommand& command, const QString& workingDirectory)>;

    explicit TerminalLauncher(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment(),
                              ExecutableLookup lookup = {}, DetachedStart start = {});

    // The terminal this desktop would open, or none when no terminal program exists.
    std::optional<TerminalCommand> terminalCommand() const;

    // Starts terminalCommand() without waiting for it; nothing happens when there is none.
    void openTerminal() const;

private:
    QProcessEnvironment environment_;
    ExecutableLookup lookup_;
    DetachedStart start_;
};

} // namespace corvane
