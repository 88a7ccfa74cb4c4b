/*
 * Builds the first-run page once, in its constructor: an icon and title with the runner count, a
 * short list of what the application does, a login switch and a Continue button. The page stores
 * no setting itself; it hands the switch's changes and the button's click to the two callbacks it
 * was given, either of which may be empty. header and loginRow also set the pointers that
 * setRunnerCount and openAtLogin use later, so both must run during construction.
 */
#include "views/WelcomeView.h"

#include "views/widgets/Button.h"
#include "views/widgets/Glyphs.h"
#include "views/widgets/TextView.h"
#include "views/widgets/Toggles.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace corvane {
namespace {

using ui::TextView;
using ui::Tone;

constexpr int iconSize = 48;

// The application's icon, or our glyph on a blue plate when the application has none.
class AppIcon : public QWidget {
public:
    AppIcon() { setFixedSize(iconSize, iconSize); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QIcon icon = QApplication::windowIcon();
        // A null icon means that none was set for the application; only then is the plate below
        // drawn.
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        QLinearGradient plate(0, 0, 0, iconSize);
        plate.setColorAt(0, QColor(0x4F9BFF));
        plate.setColorAt(1, QColor(0x1F5FD6));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(shape, plate);
        const int glyph = 30;
        // Centres the glyph: (48 - 30) / 2 = 9 points from the left and the top. The device pixel
        // ratio is passed along so the image can be made for the screen's real resolution.
        painter.drawImage(QPointF((iconSize - glyph) / 2.0, (iconSize - glyph) / 2.0),
                          ui::Glyphs::tintedImage(QStringLiteral("MenuBarIcon"), QSize(glyph, glyph), Qt::white,
                                                  devicePixelRatioF()));
    }
};

} // namespace

WelcomeView::WelcomeView(int runnerCount, std::function<void(bool)> onOpenAtLoginChanged,
                         std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("welcome"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(6, 6, 6, 6);
    stack->setSpacing(14);
    stack->addWidget(header(runnerCount));
    stack->addWidget(whatItDoes());
    stack->addWidget(loginRow(std::move(onOpenAtLoginChanged)));
    auto* proceed = new ui::Button(QStringLiteral("Continue"), ui::Button::Kind::prominent, ui::Button::Size::large, Tone::accent);
    proceed->setObjectName(QStringLiteral("welcome.continue"));
    proceed->setFullWidth(true);
    // The callback is captured by value because the constructor's parameter is gone by the time of
    // a click.
    connect(proceed, &QPushButton::clicked, this, [onContinue] {
        if (onContinue)
            onContinue();
    });
    stack->addWidget(proceed);
}

QString WelcomeView::subtitle(int runnerCount)
{
    if (runnerCount <= 0)
        return QStringLiteral("Ready to watch your runners");
    // A count of 1 gives "Found 1 runner on this Mac", 3 gives "Found 3 runners on this Mac".
    return QStringLiteral("Found %1 runner%2 on this Mac").arg(runnerCount).arg(runnerCount == 1 ? QString() : QStringLiteral("s"));
}

// Changes the text in place, so a refresh leaves the switch as the user set it.
void WelcomeView::setRunnerCount(int runnerCount) { subtitle_->setText(subtitle(runnerCount)); }

bool WelcomeView::openAtLogin() const { return switch_->isChecked(); }

QWidget* WelcomeView::header(int runnerCount)
{
    // Created without a parent, like the other parts of the page; the layout it is added to gives
    // it its owner.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new AppIcon);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    // This stretch and the equal one after the subtitle centre the two lines vertically beside the
    // icon.
    lines->addStretch(1);
    lines->addWidget(new TextView(QStringLiteral("Corvane"), ui::textFont(17, QFont::Bold), Tone::primary));
    subtitle_ = new TextView(subtitle(runnerCount), ui::textFont(13), Tone::secondary);
    subtitle_->setObjectName(QStringLiteral("welcome.subtitle"));
    lines->addWidget(subtitle_);
    lines->addStretch(1);
    layout->addLayout(lines);
    layout->addStretch(1);
    return row;
}

namespace {

// "• " and the text beside it, so a wrapped line hangs under the text, not under the bullet. The
// accessible text is the whole line.
QWidget* bulleted(const QString& text)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bullet = new TextView(QStringLiteral("• "), ui::textFont(12), Tone::secondary);
    // Top alignment keeps the bullet at the first line when the text beside it wraps.
    layout->addWidget(bullet, 0, Qt::AlignTop);
    auto* line = new TextView(text, ui::textFont(12), Tone::secondary, TextView::Layout::wrapped);
    line->setAccessibleName(QStringLiteral("• ") + text);
    // The stretch gives the text all the width the bullet leaves, and the text wraps within it.
    layout->addWidget(line, 1);
    return row;
}

} // namespace

QWidget* WelcomeView::whatItDoes() const
{
    auto* block = new QWidget;
    auto* lines = new QVBoxLayout(block);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(new TextView(QStringLiteral("What this app reads and does:"), ui::textFont(13, QFont::DemiBold), Tone::primary));
    for (const char* line : {"Reads runner configs (.runner) and LaunchAgents, never secret files.",
                             "Measures running job CPU, memory and runner disk cache.",
                             "Never stops, cleans or re-registers a runner without your confirmation."})
        lines->addWidget(bulleted(QString::fromUtf8(line)));
    return block;
}

QWidget* WelcomeView::loginRow(std::function<void(bool)> onChanged)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // `toggled` also fires when code changes the state, so a starting state other than off would
    // have to be set before the connection below to go unreported.
    switch_ = new ui::Switch;
    switch_->setObjectName(QStringLiteral("welcome.openAtLogin"));
    switch_->setAccessibleName(QStringLiteral("Open at login"));
    // Only the user's changes count: the switch starts off without telling anyone.
    connect(switch_, &QAbstractButton::toggled, this, [onChanged](bool on) {
        if (onChanged)
            onChanged(on);
    });
    layout->addWidget(switch_);
    layout->addWidget(new TextView(QStringLiteral("Open at login"), ui::textFont(13), Tone::primary));
    layout->addStretch(1);
    return row;
}

} // namespace corvane
