// Renders every screen and notable state of the popover to PNG files, in the light and the dark
// appearance, from a coordinator fed with realistic snapshots of an in-memory machine.
//   corvane-view-screenshots [OUTPUT_FOLDER] [--scale N]
#include "ScreenshotScenarios.h"
#include "ViewTestSupport.h"
#include "views/MenuBarLabel.h"
#include "views/PopoverRootView.h"
#include "views/widgets/ViewStyle.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

namespace {

using corvane::screenshots::Scenario;

class StoredFlag : public corvane::WelcomeSettings {
public:
    explicit StoredFlag(bool completed) : completed_(completed) {}
    bool hasCompletedWelcome() const override { return completed_; }
    void setHasCompletedWelcome(bool completed) override { completed_ = completed; }

private:
    bool completed_;
};

bool render(const Scenario& scenario, const QString& appearance, const QDir& folder)
{
    corvane::testing::ViewTestMachine machine;
    scenario.setUp(machine);
    machine.publish();
    StoredFlag flag(!scenario.welcome);
    corvane::PopoverRootView root(machine.viewModel(), flag, corvane::PopoverActions{}, QStringList{});
    root.show();
    corvane::testing::settle();
    if (scenario.act)
        scenario.act(machine, root);
    if (scenario.settleAfterAct)
        corvane::testing::settle();
    const QString file = folder.filePath(QString::fromStdString(scenario.name) + "-" + appearance + ".png");
    const bool saved = root.grab().save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
}

// The menu-bar label in its four kinds of state, side by side on a menu-bar strip, at twice the size.
bool renderMenuBarLabels(const QString& appearance, const QPalette& palette, const QDir& folder)
{
    const corvane::MenuBarStatus statuses[] = {{0, false}, {1, false}, {0, true}, {3, true}};
    constexpr int scale = 2;
    QImage strip(QSize(240, 28) * scale, QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(scale);
    strip.fill(palette.color(QPalette::Window));
    QPainter painter(&strip);
    int x = 12;
    for (const corvane::MenuBarStatus& status : statuses) {
        const QImage label = corvane::MenuBarLabel::image(status, scale);
        painter.drawImage(QPointF(x, 5), label);
        x += static_cast<int>(label.width() / label.devicePixelRatio()) + 28;
    }
    painter.end();
    const QString file = folder.filePath("menubar-label-" + appearance + ".png");
    const bool saved = strip.save(file);
    std::printf("%s %s\n", saved ? "wrote" : "FAILED", qPrintable(file));
    return saved;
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
    QDir folder;
    if (!folder.mkpath(output) || !folder.cd(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 1;
    }
    bool ok = true;
    const std::pair<QString, QPalette> appearances[] = {{"light", corvane::ui::lightPalette()},
                                                        {"dark", corvane::ui::darkPalette()}};
    for (const auto& [name, palette] : appearances) {
        QApplication::setPalette(palette);
        ok = renderMenuBarLabels(name, palette, folder) && ok;
        for (const Scenario& scenario : corvane::screenshots::scenarios())
            ok = render(scenario, name, folder) && ok;
    }
    return ok ? 0 : 1;
}
