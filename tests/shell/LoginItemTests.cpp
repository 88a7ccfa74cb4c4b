/*
 * Checks the autostart entry that starts the program at login: its exact text, how the
 * executable's path is quoted, where the file goes and what happens when it can't be written.
 * Files are created below temporary folders, and the environment variables that select the real
 * location are redirected there before the platform's own item is used. The helpers read an entry
 * back and pick out its Exec line.
 */
#include "shell/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A file that can't be opened reads as empty, so a missing entry shows up as a failed comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray execLine(const QByteArray& entry)
{
    // Splitting at real newlines is also a check: a path whose newline was not escaped would come
    // back cut short.
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return line;
    return {};
}

TEST(LoginItemTests, RegisterWritesTheAutostartEntryAndUnregisterRemovesIt)
{
    QTemporaryDir config;
    const QString entryPath = config.filePath(QStringLiteral("autostart/corvane.desktop"));
    // The autostart folder does not exist yet; registering has to create it.
    XdgAutostartLoginItem item(entryPath, QStringLiteral("/opt/corvane/bin/Corvane"));

    item.registerItem();
    EXPECT_EQ(readAll(entryPath), QByteArray("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Corvane\n"
                                             "Comment=Watch and look after the self-hosted GitHub Actions runners on "
                                             "this machine\n"
                                             "Exec=\"/opt/corvane/bin/Corvane\"\n"
                                             "Icon=corvane\n"
                                             "Terminal=false\n"
                                             "X-GNOME-Autostart-enabled=true\n"));

    item.registerItem(); // again: still the one entry
    EXPECT_EQ(QDir(config.filePath(QStringLiteral("autostart"))).entryList(QDir::Files),
              QStringList{QStringLiteral("corvane.desktop")});

    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(entryPath));
    item.unregisterItem(); // nothing there: nothing happens
    EXPECT_FALSE(QFile::exists(entryPath));
}

TEST(LoginItemTests, QuotesTheExecutableSoAnyPathRunsAsOneProgram)
{
    struct Row {
        QString executable;
        QByteArray exec;
    };
    // Two layers of escaping apply. Inside the quotes a double quote, backtick, dollar or
    // backslash gets a backslash, and then the file format doubles each backslash: a quote ends up
    // behind two backslashes, and one backslash becomes four. A percent sign is doubled because it
    // would otherwise start a field code, and a newline becomes a backslash and "n".
    const Row rows[] = {
        {QStringLiteral("/home/u/My Apps/Corvane"), "Exec=\"/home/u/My Apps/Corvane\""},
        {QStringLiteral("/home/u/100%/Corvane"), "Exec=\"/home/u/100%%/Corvane\""},
        {QStringLiteral("/tmp/a\"b`c$d/Corvane"), "Exec=\"/tmp/a\\\\\"b\\\\`c\\\\$d/Corvane\""},
        {QStringLiteral("/tmp/back\\slash/Corvane"), "Exec=\"/tmp/back\\\\\\\\slash/Corvane\""},
        {QStringLiteral("/tmp/new\nline/Corvane"), "Exec=\"/tmp/new\\nline/Corvane\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.executable.toStdString());
        EXPECT_EQ(execLine(XdgAutostartLoginItem::entryText(row.executable).toUtf8()), row.exec);
    }
}

TEST(LoginItemTests, FailuresAreSwallowed)
{
    QTemporaryDir config;
    // The autostart "folder" is a file, so nothing can be written or removed below it.
    const QString blocker = config.filePath(QStringLiteral("autostart"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    XdgAutostartLoginItem item(blocker + QStringLiteral("/corvane.desktop"), QStringLiteral("/usr/bin/Corvane"));

    // Neither call reports an error; the test passes by getting past them with no entry created.
    item.registerItem();
    item.unregisterItem();
    EXPECT_FALSE(QFile::exists(blocker + QStringLiteral("/corvane.desktop")));

    // Here the folder could be created, so it is the empty executable path alone that prevents the
    // entry.
    XdgAutostartLoginItem withoutExecutable(config.filePath(QStringLiteral("other/corvane.desktop")), QString());
    withoutExecutable.registerItem();
    EXPECT_FALSE(QFile::exists(config.filePath(QStringLiteral("other/corvane.desktop"))));
}

TEST(LoginItemTests, TheEntryLivesInTheAutostartFolderOfTheConfigHome)
{
    QTemporaryDir home;
    // Set so that the fallback below resolves inside the temporary folder.
    qputenv("HOME", QFile::encodeName(home.path()));

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("cfg"))));
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(), home.filePath(QStringLiteral("cfg/autostart/corvane.desktop")));

    // The path is worked out on each call, so the second result follows the changed environment:
    // without the variable it is .config below HOME.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntryPath(),
              home.filePath(QStringLiteral(".config/autostart/corvane.desktop")));
}

TEST(LoginItemTests, ThePlatformLoginItemStartsThisExecutable)
{
    QTemporaryDir config;
    // Must come before the item is made, to keep the test away from the user's own autostart
    // folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));

    makePlatformLoginItem()->registerItem();

    const QByteArray entry = readAll(config.filePath(QStringLiteral("autostart/corvane.desktop")));
    // The path is compared without escaping, so this expects a test program whose path has no
    // characters that need it.
    EXPECT_EQ(execLine(entry), "Exec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"");
}

} // namespace
} // namespace corvane
