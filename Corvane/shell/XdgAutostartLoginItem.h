#pragma once

#include "shell/LoginItem.h"

#include <QString>

namespace corvane {

// The login item of freedesktop desktops: a desktop entry in the user's autostart folder that
// starts the application's executable.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(QString entryPath, QString executablePath);

    // $XDG_CONFIG_HOME/autostart/corvane.desktop, with ~/.config when XDG_CONFIG_HOME is unset.
    static QString defaultEntryPath();
    // The whole entry for `executablePath`, quoted so that any path runs as one program.
    static QString entryText(const QString& executablePath);

    void registerItem() override;
    void unregisterItem() override;

private:
    QString entryPath_;
    QString executablePath_;
};

} // namespace corvane
