#pragma once

#include "state/MenuBarStatus.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>

namespace corvane {

class PopoverViewModel;

// The label of the menu-bar item, from the coordinator's `MenuBarStatus`: the glyph ("MenuBarIcon",
// or "MenuBarIconAttention" when something needs the user) tinted green while no job runs and
// orange while one does, the number of running jobs drawn beside it in the same image, and the
// spoken label. It follows the coordinator's `runners` and `now`.
class MenuBarLabel : public QObject {
    Q_OBJECT
public:
    // Height of the image in points; the glyph is square at this size.
    static constexpr int glyphSize = 18;

    explicit MenuBarLabel(PopoverViewModel& viewModel, QObject* parent = nullptr);

    const MenuBarStatus& status() const { return status_; }
    QImage image(qreal devicePixelRatio = 2) const { return image(status_, devicePixelRatio); }
    QString spokenLabel() const { return spokenLabel(status_); }

    static QString glyphName(const MenuBarStatus& status);
    // Green while no job runs, orange while at least one does (light appearance's system colours).
    static QColor tint(const MenuBarStatus& status);
    // The tinted glyph alone.
    static QImage glyphImage(const MenuBarStatus& status, qreal devicePixelRatio = 2);
    // The glyph and, from one busy job on, the count 4 points to its right.
    static QImage image(const MenuBarStatus& status, qreal devicePixelRatio = 2);
    // A tray's square icon, drawn for each size trays ask for (16, 22 and 24 pixels, and twice
    // those for dense screens): the glyph fills the square, the count sits on an orange badge in
    // its lower right corner and the "needs you" mark is a red dot in its upper right, each cut
    // free from the glyph by a transparent gap so they read at 16 pixels.
    static QImage trayImage(const MenuBarStatus& status, int pixels);
    static QIcon trayIcon(const MenuBarStatus& status);
    static constexpr int traySizes[] = {16, 22, 24, 32, 44, 48};
    // "Corvane", then ", N jobs running" ("1 job running") and ", needs you" when they apply.
    static QString spokenLabel(const MenuBarStatus& status);

signals:
    void changed();

private:
    void recompute();

    PopoverViewModel& viewModel_;
    MenuBarStatus status_;
};

} // namespace corvane
