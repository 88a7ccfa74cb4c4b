// Renders every screen and notable state of the popover to PNG files, in the light and the dark
// appearance, from a coordinator fed with realistic snapshots of an in-memory machine. It draws
// through the application's own path: its identity, its appearance, its tray item opening the
// popover window, and that window's picture.
//   corvane-view-screenshots [OUTPUT_FOLDER] [--scale N]
#include "ScreenshotScenarios.h"
#include "app/ApplicationIdentity.h"
#include "app/PopoverWindow.h"
#include "views/MenuBarLabel.h"
#include "views/widgets/ViewStyle.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace {

using corvane::screenshots::Scenario;

bool save(const QImage& picture, const QString& file)
{
    const bool saved = picture.save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

bool render(const Scenario& scenario, const QString& appearance, const QDir& folder)
{
    const QString file = folder.filePath(QString::fromStdString(scenario.name) + "-" + appearance + ".png");
    QImage picture;
    corvane::screenshots::showScenario(scenario, [&](corvane::PopoverWindow& window) { picture = window.picture(); });
    return save(picture, file);
}

// The tray icon in its four kinds of state at the sizes trays ask for, each shown at four times
// its size (pixels kept sharp) on a panel strip.
bool renderTrayIcons(const QString& appearance, const QPalette& palette, const QDir& folder)
{
    const corvane::MenuBarStatus statuses[] = {{0, false}, {1, false}, {0, true}, {3, true}};
    constexpr int zoom = 4;
    constexpr int sizes[] = {16, 22, 24};
    QImage strip(QSize(4 * (16 + 22 + 24 + 3 * 8) + 5 * 12, 24 + 16) * zoom, QImage::Format_ARGB32_Premultiplied);
    strip.fill(palette.color(QPalette::Window));
    QPainter painter(&strip);
    int x = 12;
    for (const corvane::MenuBarStatus& status : statuses) {
        for (int pixels : sizes) {
            const QImage icon = corvane::MenuBarLabel::trayImage(status, pixels);
            painter.drawImage(QRect(x * zoom, (20 - pixels / 2) * zoom, pixels * zoom, pixels * zoom), icon);
            x += pixels + 8;
        }
        x += 12;
    }
    painter.end();
    return save(strip, folder.filePath("tray-icon-" + appearance + ".png"));
}

} // namespace

int main(int argc, char** argv)
{
    QString output = QStringLiteral("view-screenshots");
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--scale") && i + 1 < argc)
            qputenv("QT_SCALE_FACTOR", argv[++i]);
        else
            output = argument;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    corvane::applyApplicationIdentity();
    QDir folder;
    if (!folder.mkpath(output) || !folder.cd(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }
    bool ok = true;
    const std::pair<QString, corvane::ui::Appearance> appearances[] = {{"light", corvane::ui::Appearance::light},
                                                                       {"dark", corvane::ui::Appearance::dark}};
    for (const auto& [name, appearance] : appearances) {
        corvane::ui::applyAppearance(appearance);
        ok = renderTrayIcons(name, corvane::ui::paletteFor(appearance), folder) && ok;
        for (const Scenario& scenario : corvane::screenshots::scenarios())
            ok = render(scenario, name, folder) && ok;
    }
    return ok ? 0 : 1;
}
