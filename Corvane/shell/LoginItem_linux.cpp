/*
 * Switches starting at login on and off by writing or deleting one desktop entry in the user's
 * autostart folder. The executable's path goes through two layers on its way into the Exec line:
 * quoting for the command line, then the escapes for string values. A reader undoes them in
 * reverse, so their order matters.
 */
#include "shell/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <utility>

namespace corvane {

namespace {

// One argument of an Exec line: double-quoted, with the characters the desktop entry format
// reserves inside quotes escaped, and "%" doubled so it is no field code.
QString quotedExecArgument(const QString& argument)
{
    QString quoted;
    for (QChar character : argument) {
        if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
            quoted += u'\\';
        // A path ending in "100%" is written as "100%%", which a launcher reads back as one
        // percent sign.
        if (character == u'%')
            quoted += u'%';
        quoted += character;
    }
    return u'"' + quoted + u'"';
}

// The string-value escapes of the desktop entry format, applied over the Exec quoting.
QString escapedStringValue(const QString& value)
{
    QString escaped;
    for (QChar character : value) {
        switch (character.unicode()) {
        // Backslashes added by the quoting are doubled here: /opt/a$b is "/opt/a\$b" after quoting
        // and "/opt/a\\$b" in the file.
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += character;
        }
    }
    return escaped;
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(QString entryPath, QString executablePath)
    : entryPath_(std::move(entryPath))
    , executablePath_(std::move(executablePath))
{
}

QString XdgAutostartLoginItem::defaultEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/corvane.desktop");
}

QString XdgAutostartLoginItem::entryText(const QString& executablePath)
{
    // The single arg() call scans only this template, so percent signs in the inserted path are
    // left as they are.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Corvane\n"
                          "Comment=Watch and look after the self-hosted GitHub Actions runners on this machine\n"
                          "Exec=%1\n"
                          "Icon=corvane\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(escapedStringValue(quotedExecArgument(executablePath)));
}

void XdgAutostartLoginItem::registerItem()
{
    // mkpath also succeeds when the folder already exists, so registering again simply rewrites
    // the entry.
    if (executablePath_.isEmpty() || !QDir().mkpath(QFileInfo(entryPath_).path()))
        return;
    // QSaveFile collects the text in a temporary file that replaces the entry only at commit(), so
    // a failed write leaves an earlier entry intact.
    QSaveFile entry(entryPath_);
    if (!entry.open(QIODevice::WriteOnly))
        return;
    entry.write(entryText(executablePath_).toUtf8());
    entry.commit();
}

void XdgAutostartLoginItem::unregisterItem()
{
    // With no entry there, remove() just returns false.
    QFile::remove(entryPath_);
}

std::unique_ptr<LoginItem> makePlatformLoginItem()
{
    // applicationFilePath() needs the QCoreApplication object, so this has to be called after that
    // is constructed.
    return std::make_unique<XdgAutostartLoginItem>(XdgAutostartLoginItem::defaultEntryPath(),
                                                   QCoreApplication::applicationFilePath());
}

} // namespace corvane
