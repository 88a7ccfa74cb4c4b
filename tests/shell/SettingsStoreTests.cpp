/*
 * Checks SettingsStore against real INI files in a temporary folder that each test gets anew.
 * Reading cases write raw text to a file and open a store on it; writing cases change the shared
 * path through a store, then read a copy of it under a fresh name, which forces the text to be
 * parsed again. Tables of rows cover defaults and malformed values, and the last case checks the
 * location used when no path is given.
 */
#include "shell/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace corvane {
namespace {

using Paths = std::vector<std::filesystem::path>;

// Qt shares one parsed copy of a settings file among the QSettings of a process and keeps the
// values' types there, so every read that must come from the file's text uses a file not opened
// before: a new file per case, or a copy of the file written.
class SettingsStoreTests : public ::testing::Test {
protected:
    QString filePath() const { return folder_.filePath(QStringLiteral("Corvane.conf")); }

    // The counter is raised before use, so the names run Corvane-1.conf, Corvane-2.conf and so on,
    // and cannot collide with filePath() or with an earlier case of the same test.
    QString newFilePath() { return folder_.filePath(QStringLiteral("Corvane-%1.conf").arg(++files_)); }

    // A store over a new file holding what a user or another program left there.
    SettingsStore storeOverText(const QByteArray& text)
    {
        const QString path = newFilePath();
        writeText(path, text);
        return SettingsStore(path);
    }

    // What another process reads from the file the stores of this test wrote.
    SettingsStore readBack()
    {
        // A new name is needed for each copy for a second reason too: QFile::copy refuses to
        // overwrite an existing file.
        const QString copy = newFilePath();
        EXPECT_TRUE(QFile::copy(filePath(), copy));
        return SettingsStore(copy);
    }

    SettingsStore store() const { return SettingsStore(filePath()); }

    static void writeText(const QString& path, const QByteArray& text)
    {
        // The text is sure to be on disk only once this local is destroyed, so callers open their
        // store after the function has returned. The function returns void because ASSERT_TRUE
        // needs that; a failed open leaves this function but not the calling test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QByteArray fileText() const
    {
        QFile file(filePath());
        // An unreadable file gives empty bytes, which makes a startsWith check fail but lets a
        // check that something is absent pass, so the two are used together.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    int files_ = 0;
};

TEST_F(SettingsStoreTests, StuckThresholdFallsBackToTwoHoursUnlessPositive)
{
    struct Row {
        const char* name;
        QByteArray file;
        double hours;
    };
    // The last row has a valid number under the wrong group and must still give 2.0, which shows
    // that the group is part of the key. The half-hour row guards against reading the value as a
    // whole number, since 0.5 would then become 0 and fall back.
    const Row rows[] = {
        {"missing", "", 2.0},
        {"zero", "[cv]\nstuckThresholdHours=0\n", 2.0},
        {"negative", "[cv]\nstuckThresholdHours=-3\n", 2.0},
        {"half an hour", "[cv]\nstuckThresholdHours=0.5\n", 0.5},
        {"whole hours", "[cv]\nstuckThresholdHours=7\n", 7.0},
        {"not a number", "[cv]\nstuckThresholdHours=soon\n", 2.0},
        {"outside the group", "[General]\nstuckThresholdHours=0.5\n", 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(storeOverText(row.file).stuckThresholdHours(), row.hours);
    }
}

TEST_F(SettingsStoreTests, NotificationsAreOnUnlessTurnedOff)
{
    struct Row {
        const char* name;
        QByteArray file;
        bool enabled;
    };
    const Row rows[] = {
        {"missing", "", true},
        {"turned off", "[cv]\nnotifications=false\n", false},
        {"turned off as 0", "[cv]\nnotifications=0\n", false},
        {"turned on", "[cv]\nnotifications=true\n", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(storeOverText(row.file).notificationsEnabled(), row.enabled);
    }
}

TEST_F(SettingsStoreTests, ReadsOnlyListsOfStringsAsAddedFolders)
{
    struct Row {
        const char* name;
        QByteArray file;
        Paths paths;
    };
    // An unquoted comma makes Qt read a string list, while 5, true and /srv/a all read back as
    // plain strings. The type alone therefore cannot tell the number and boolean rows from the
    // single folder, which must be accepted.
    const Row rows[] = {
        {"missing", "", {}},
        {"two folders in stored order", "[cv]\nuserAddedRootPaths=/srv/b, /srv/a\n", {"/srv/b", "/srv/a"}},
        {"one folder as the INI format writes it", "[cv]\nuserAddedRootPaths=/srv/a\n", {"/srv/a"}},
        {"a number", "[cv]\nuserAddedRootPaths=5\n", {}},
        {"a boolean", "[cv]\nuserAddedRootPaths=true\n", {}},
        {"an empty list", "[cv]\nuserAddedRootPaths=@Invalid()\n", {}},
        {"a rectangle", "[cv]\nuserAddedRootPaths=@Rect(0 0 1 1)\n", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(storeOverText(row.file).userAddedRootURLs(), row.paths);
    }
}

TEST_F(SettingsStoreTests, TypedValuesThatAreNotStringListsReadAsNoFolders)
{
    // (A longer list of mixed values is written as text and reads back as strings in this format.)
    const QVariant values[] = {QVariant(42), QVariant(true), QVariant(QVariantList{QVariant(42)}),
                               QVariant(QVariantMap{{QStringLiteral("path"), QStringLiteral("/srv/a")}})};
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.typeName());
        {
            // The inner scope matters: QSettings writes pending changes when destroyed, so the
            // file is complete before readBack() copies it. Each pass replaces the value under the
            // same key.
            QSettings settings(filePath(), QSettings::IniFormat);
            settings.setValue(SettingsStore::userAddedRootPathsKey, value);
        }
        EXPECT_EQ(readBack().userAddedRootURLs(), Paths{});
    }
}

TEST_F(SettingsStoreTests, OneAddedFolderReadsBackAsAList)
{
    // The comma is the point of this path: written without quoting it would read back as two
    // entries, "/srv/runners/ci" and "with comma".
    store().addUserAddedRoot("/srv/runners/ci, with comma");

    EXPECT_EQ(readBack().userAddedRootURLs(), Paths{"/srv/runners/ci, with comma"});
    EXPECT_TRUE(fileText().startsWith("[cv]\nuserAddedRootPaths="));
    EXPECT_FALSE(fileText().contains("file:"));
}

TEST_F(SettingsStoreTests, AddsEachFolderOnceHoweverItIsWritten)
{
    {
        // One store takes all five additions, so each is compared with those made just before it.
        // "/srv/runners/./ci/" and "/srv/runners/ci/../ci" both reduce to "/srv/runners/ci",
        // leaving two entries in the order first added.
        SettingsStore settings = store();
        settings.addUserAddedRoot("/srv/runners/./ci/");
        settings.addUserAddedRoot("/srv/runners/ci/../ci");
        settings.addUserAddedRoot("/srv/runners/ci");
        settings.addUserAddedRoot("/srv/runners/build");
        settings.addUserAddedRoot("/srv/runners/build/../build");
    }
    EXPECT_EQ(readBack().userAddedRootURLs(), (Paths{"/srv/runners/ci", "/srv/runners/build"}));
}

TEST_F(SettingsStoreTests, ComparesWithStoredEntriesStandardisedButKeepsThemAsStored)
{
    writeText(filePath(), "[cv]\nuserAddedRootPaths=/srv/x/../ci, /srv/old\n");

    // The stored "/srv/x/../ci" reduces to "/srv/ci", so this addition counts as a duplicate and
    // must not rewrite the entry in its shorter form.
    store().addUserAddedRoot("/srv/ci");
    EXPECT_EQ(readBack().userAddedRootURLs(), (Paths{"/srv/x/../ci", "/srv/old"}));

    // A folder that is really new goes to the end, without its trailing slash, and the older
    // entries keep their spelling.
    store().addUserAddedRoot("/srv/new/");
    EXPECT_EQ(readBack().userAddedRootURLs(), (Paths{"/srv/x/../ci", "/srv/old", "/srv/new"}));
}

TEST_F(SettingsStoreTests, RemembersTheCompletedWelcome)
{
    EXPECT_FALSE(store().hasCompletedWelcome());

    store().setHasCompletedWelcome(true);
    EXPECT_TRUE(readBack().hasCompletedWelcome());

    // Going back to false after true shows that the setter replaces the stored value and does not
    // merely record that the welcome was once completed.
    store().setHasCompletedWelcome(false);
    EXPECT_FALSE(readBack().hasCompletedWelcome());
}

TEST_F(SettingsStoreTests, ReadsWhatWasChangedOutsideSinceTheLastRead)
{
    writeText(filePath(), "[cv]\nstuckThresholdHours=3\n");
    // The same store object serves both reads, so a value remembered from the first would show up
    // as 3.0 in the second.
    SettingsStore settings = store();
    EXPECT_EQ(settings.stuckThresholdHours(), 3.0);

    writeText(filePath(), "[cv]\nstuckThresholdHours=0.25\n");

    EXPECT_EQ(settings.stuckThresholdHours(), 0.25);
}

TEST_F(SettingsStoreTests, TheUsersStoreIsGroupCvOfCorvaneConfInTheConfigFolder)
{
    // Must come before the store is constructed without a path, as that is when the folder is
    // needed. The variable stays set for the rest of the process.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder_.path()));

    SettingsStore().setHasCompletedWelcome(true);

    QFile file(QDir(folder_.path()).filePath(QStringLiteral("Corvane/Corvane.conf")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing the whole file also catches an extra key or a second group.
    EXPECT_EQ(file.readAll(), QByteArray("[cv]\nhasCompletedWelcome=true\n"));
}

} // namespace
} // namespace corvane
