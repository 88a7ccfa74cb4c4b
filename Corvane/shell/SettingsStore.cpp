/*
 * Keeps the user's settings in a QSettings store and falls back to a default when a key is absent.
 * Each reader syncs before reading and each writer syncs after setting, so changes from another
 * process using the same store are picked up and own changes are written out at once. The folder
 * list can come back in several shapes depending on the format, so reading accepts them all while
 * writing uses just one.
 */
#include "shell/SettingsStore.h"

#include "filesystem/Paths.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <system_error>

namespace corvane {

namespace {

std::optional<QStringList> stringList(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return value.toStringList();
    case QMetaType::QVariantList: {
        QStringList strings;
        for (const QVariant& element : value.toList()) {
            // One element of another type rejects the whole list instead of being skipped.
            if (element.typeId() != QMetaType::QString)
                return std::nullopt;
            strings.append(element.toString());
        }
        return strings;
    }
    case QMetaType::QString: {
        // The INI format reads a one-element list back as its element, and any scalar as a
        // string too; only an absolute path can be the one folder of such a list.
        const QString text = value.toString();
        // "/srv/runners" becomes a list of one folder, while a scalar such as "5" gives none.
        return text.startsWith(u'/') ? std::optional(QStringList{text}) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::filesystem::path standardizedFolder(const std::filesystem::path& url)
{
    std::error_code error;
    // `error` stays clear for an absolute path. If the current folder cannot be determined, the
    // path is standardized as it was given.
    const std::filesystem::path absolute = url.is_absolute() ? url : std::filesystem::absolute(url, error);
    return paths::standardized(error ? url : absolute);
}

} // namespace

SettingsStore::SettingsStore()
    : SettingsStore(std::make_unique<QSettings>(QStringLiteral("Corvane"), QStringLiteral("Corvane")))
{
}

SettingsStore::SettingsStore(const QString& iniFilePath)
    : SettingsStore(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

SettingsStore::SettingsStore(std::unique_ptr<QSettings> settings)
    : settings_(std::move(settings))
{
}

SettingsStore::~SettingsStore() = default;

std::vector<std::filesystem::path> SettingsStore::userAddedRootURLs() const
{
    settings_->sync();
    std::vector<std::filesystem::path> urls;
    // A value of an unusable shape reads as no folders. encodeName gives the bytes the file system
    // uses, and addUserAddedRoot turns them back with decodeName before storing.
    for (const QString& path : stringList(settings_->value(userAddedRootPathsKey)).value_or(QStringList{}))
        urls.emplace_back(QFile::encodeName(path).toStdString());
    return urls;
}

void SettingsStore::addUserAddedRoot(const std::filesystem::path& url)
{
    const std::filesystem::path folder = standardizedFolder(url);
    std::vector<std::filesystem::path> urls = userAddedRootURLs();
    // Stored entries are standardized for the comparison only, so a folder saved in another
    // spelling still counts as present and keeps its spelling in the list.
    const bool stored = std::any_of(urls.begin(), urls.end(), [&folder](const std::filesystem::path& entry) {
        return standardizedFolder(entry) == folder;
    });
    if (stored)
        return;
    urls.push_back(folder);
    // A QVariantList (not a QStringList) so that the INI format keeps a one-element list a list.
    QVariantList paths;
    for (const std::filesystem::path& entry : urls)
        paths.append(QFile::decodeName(entry.c_str()));
    settings_->setValue(userAddedRootPathsKey, paths);
    settings_->sync();
}

double SettingsStore::stuckThresholdHours() const
{
    settings_->sync();
    bool isNumber = false;
    const double hours = settings_->value(stuckThresholdHoursKey).toDouble(&isNumber);
    // Text such as "abc" fails the conversion; "0", "-3" and "nan" convert but fail the
    // comparison. All of them give the default.
    return isNumber && hours > 0 ? hours : defaultStuckThresholdHours;
}

bool SettingsStore::hasCompletedWelcome() const
{
    settings_->sync();
    // The INI format returns strings, which toBool() takes as false when they are empty, "0" or
    // "false", and as true otherwise.
    return settings_->value(hasCompletedWelcomeKey, false).toBool();
}

void SettingsStore::setHasCompletedWelcome(bool completed)
{
    settings_->setValue(hasCompletedWelcomeKey, completed);
    settings_->sync();
}

bool SettingsStore::notificationsEnabled() const
{
    settings_->sync();
    // Unlike the welcome flag, an absent key counts as true here, so notifications are on until a
    // false value is stored.
    return settings_->value(notificationsKey, true).toBool();
}

} // namespace corvane
