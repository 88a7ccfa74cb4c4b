/*
 * Checks which terminal TerminalLauncher picks and how it starts it, without running a program.
 * Most cases pass a made-up environment and a lookup over a map of installed programs; the
 * starting cases add a callback that records what would be started. The last case leaves the
 * lookup out, so the launcher's own search runs against an executable file in a temporary folder.
 */
#include "shell/TerminalLauncher.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace corvane {
namespace {

// The programs that exist on the pretend machine, by the name asked for.
TerminalLauncher::ExecutableLookup installed(std::map<QString, QString> programs)
{
    // The map is captured by value, so the lookup stays usable after installed() returns. A null
    // string stands for a program that was not found.
    return [programs](const QString& name) {
        auto found = programs.find(name);
        return found == programs.end() ? QString() : found->second;
    };
}

QProcessEnvironment environmentWith(const QString& terminal)
{
    // A default-constructed environment is empty, so the TERMINAL and PATH of the machine running
    // the tests cannot affect a result.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/u"));
    // A null string leaves TERMINAL unset while "" sets it to an empty value; the table below has
    // rows for both.
    if (!terminal.isNull())
        environment.insert(QStringLiteral("TERMINAL"), terminal);
    return environment;
}

const std::map<QString, QString> everyTerminal = {
    {"foot", "/usr/bin/foot"},
    {"/opt/kitty/bin/kitty", "/opt/kitty/bin/kitty"},
    {"x-terminal-emulator", "/usr/bin/x-terminal-emulator"},
    {"xdg-terminal-exec", "/usr/bin/xdg-terminal-exec"},
    {"gnome-terminal", "/usr/bin/gnome-terminal"},
    {"konsole", "/usr/bin/konsole"},
    {"xterm", "/usr/bin/xterm"},
};

std::map<QString, QString> without(std::vector<QString> names)
{
    std::map<QString, QString> programs = everyTerminal;
    for (const QString& name : names)
        programs.erase(name);
    return programs;
}

TEST(TerminalLauncherTests, ChoosesTheFirstTerminalThatExists)
{
    struct Row {
        const char* name;
        QString terminal;
        std::map<QString, QString> programs;
        std::optional<QString> chosen;
    };
    // Each fallback row removes the winners of the rows before it, so together they pin the whole
    // order. With TERMINAL unset, foot is installed but not chosen. "foot --server" is looked up
    // as one name, is not in the map, and so falls through to x-terminal-emulator.
    const Row rows[] = {
        {"the user's $TERMINAL by name", "foot", everyTerminal, "/usr/bin/foot"},
        {"the user's $TERMINAL by path", "/opt/kitty/bin/kitty", everyTerminal, "/opt/kitty/bin/kitty"},
        {"$TERMINAL that does not exist", "alacritty", everyTerminal, "/usr/bin/x-terminal-emulator"},
        {"$TERMINAL with arguments is one name", "foot --server", everyTerminal, "/usr/bin/x-terminal-emulator"},
        {"empty $TERMINAL", "", everyTerminal, "/usr/bin/x-terminal-emulator"},
        {"the distribution's choice", QString(), everyTerminal, "/usr/bin/x-terminal-emulator"},
        {"the XDG default", QString(), without({"x-terminal-emulator"}), "/usr/bin/xdg-terminal-exec"},
        {"GNOME", QString(), without({"x-terminal-emulator", "xdg-terminal-exec"}), "/usr/bin/gnome-terminal"},
        {"KDE", QString(), without({"x-terminal-emulator", "xdg-terminal-exec", "gnome-terminal"}),
         "/usr/bin/konsole"},
        {"xterm last", QString(), without({"x-terminal-emulator", "xdg-terminal-exec", "gnome-terminal", "konsole"}),
         "/usr/bin/xterm"},
        {"no terminal at all", "foot", {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TerminalLauncher launcher(environmentWith(row.terminal), installed(row.programs));
        const std::optional<TerminalCommand> command = launcher.terminalCommand();
        // Has to be an assertion that stops the test: if a command came back where none is
        // expected, the code below would dereference an empty optional.
        ASSERT_EQ(command.has_value(), row.chosen.has_value());
        if (command) {
            EXPECT_EQ(*command, (TerminalCommand{*row.chosen, {}}));
        }
    }
}

// The defaulted comparison lets a test compare a whole vector of starts, and with it their number
// and order.
struct Start {
    TerminalCommand command;
    QString workingDirectory;
    bool operator==(const Start&) const = default;
};

TEST(TerminalLauncherTests, StartsTheTerminalDetachedInTheHomeFolder)
{
    std::vector<Start> starts;
    const TerminalLauncher launcher(environmentWith("foot"), installed(everyTerminal),
                                    [&starts](const TerminalCommand& command, const QString& workingDirectory) {
                                        starts.push_back({command, workingDirectory});
                                        return false; // a failed start changes nothing
                                    });

    launcher.openTerminal();

    // Exactly one entry is expected although the callback returned false, so a failed start must
    // not lead to a try with the next terminal.
    EXPECT_EQ(starts, (std::vector<Start>{{{"/usr/bin/foot", {}}, "/home/u"}}));
}

TEST(TerminalLauncherTests, StartsNothingWithoutATerminal)
{
    int starts = 0;
    // The callback reports success and counts its calls, so a single unwanted start is enough to
    // fail the test.
    const TerminalLauncher launcher(environmentWith(QString()), installed({}),
                                    [&starts](const TerminalCommand&, const QString&) { return ++starts > 0; });

    launcher.openTerminal();

    EXPECT_EQ(starts, 0);
}

TEST(TerminalLauncherTests, LooksProgramsUpInTheEnvironmentsSearchPath)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("foot"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A newly created file is not executable, and a search for programs would pass over it without
    // this bit.
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = environmentWith(QStringLiteral("foot"));
    // The folder that does not exist comes first, so the search has to carry on past it to find
    // the program in the second one.
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent:") + folder.path());

    EXPECT_EQ(TerminalLauncher(environment).terminalCommand(), (TerminalCommand{program, {}}));
}

} // namespace
} // namespace corvane
