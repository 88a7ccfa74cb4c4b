#pragma once

#include "views/widgets/ViewStyle.h"

#include <QDBusVariant>
#include <QObject>
#include <QPalette>

#include <optional>

namespace corvane {

// Keeps the application in the design's light or dark appearance, following the desktop: its
// colour-scheme preference (the freedesktop setting "org.freedesktop.appearance color-scheme",
// read from the desktop portal over D-Bus) where a portal answers with one, else whether the
// desktop's own palette has a dark window. It switches as soon as either changes. Nothing here
// waits on the bus: the desktop palette decides until the portal's answer arrives.
class DesktopAppearance final : public QObject {
    Q_OBJECT
public:
    // The portal's values: 0 no preference, 1 prefers dark, 2 prefers light.
    static ui::Appearance choose(std::optional<uint> colorScheme, const QColor& desktopWindow);

    // Applies the appearance at once and starts following the desktop.
    explicit DesktopAppearance(QObject* parent = nullptr);

    ui::Appearance current() const { return current_; }

signals:
    void changed(ui::Appearance appearance);

public slots:
    // The portal's SettingChanged signal.
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void askPortal();
    void takeColorScheme(const QVariant& value);
    void readDesktopPalette();
    void apply();

    std::optional<uint> colorScheme_;
    QColor desktopWindow_;
    ui::Appearance current_ = ui::Appearance::light;
    bool applied_ = false;
};

} // namespace corvane
