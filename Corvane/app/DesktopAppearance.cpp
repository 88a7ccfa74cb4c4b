/*
 * Chooses light or dark from two stored inputs, the portal's colour scheme and the desktop's
 * window colour. Whichever input changes, the path ends in apply(), which passes both to choose()
 * and stops if the result is already in place. The constructor applies the palette's verdict
 * first, then subscribes to portal changes before asking for the present value, so no change falls
 * between the two. Without a session bus the palette alone decides.
 */
#include "app/DesktopAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>

namespace corvane {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

constexpr uint prefersDark = 1;
constexpr uint prefersLight = 2;

// Portals answer Read with the value wrapped in one variant or (older ones) two.
QVariant unwrapped(QVariant value)
{
    // Peels off as many layers as there are: a plain 1 passes straight through, while a variant
    // around a variant around 1 takes two turns.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

} // namespace

ui::Appearance DesktopAppearance::choose(std::optional<uint> colorScheme, const QColor& desktopWindow)
{
    if (colorScheme == prefersDark)
        return ui::Appearance::dark;
    if (colorScheme == prefersLight)
        return ui::Appearance::light;
    // Reached with no answer, no preference (0) or an unknown value. A window lightness of 127
    // gives dark, 128 gives light, and an invalid colour gives light.
    return desktopWindow.isValid() && desktopWindow.lightness() < 128 ? ui::Appearance::dark : ui::Appearance::light;
}

DesktopAppearance::DesktopAppearance(QObject* parent) : QObject(parent)
{
    // Read before apply() puts the application's own palette on; after that the colour would no
    // longer be the desktop's.
    desktopWindow_ = QApplication::palette().color(QPalette::Window);
    apply();
    qApp->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // QtDBus finds a slot's parameter types by name, and QDBusVariant's is known only once registered.
    qRegisterMetaType<QDBusVariant>();
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString,QString,QDBusVariant)));
    askPortal();
}

void DesktopAppearance::askPortal()
{
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearanceGroup << colorSchemeKey;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        // An error leaves colorScheme_ as it was, so without an earlier answer the palette goes on
        // deciding.
        if (!reply.isError())
            takeColorScheme(reply.value());
        call->deleteLater();
    });
}

void DesktopAppearance::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The signal covers other portal settings too.
    if (group == appearanceGroup && key == colorSchemeKey)
        takeColorScheme(value.variant());
}

void DesktopAppearance::takeColorScheme(const QVariant& value)
{
    bool ok = false;
    const uint scheme = unwrapped(value).toUInt(&ok);
    // A value that is no number clears the earlier preference and hands the choice back to the
    // palette.
    colorScheme_ = ok ? std::optional<uint>(scheme) : std::nullopt;
    apply();
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop changed its theme: its palette may have turned dark or light.
    if (event->type() == QEvent::ThemeChange && watched->isWindowType())
        readDesktopPalette();
    return QObject::eventFilter(watched, event);
}

void DesktopAppearance::readDesktopPalette()
{
    // An empty palette resolves to the desktop's own; ours goes back on at once.
    QApplication::setPalette(QPalette());
    desktopWindow_ = QApplication::palette().color(QPalette::Window);
    // The application's palette was just taken off, so apply() must put it on again even when the
    // choice is the same. Without this reset its early return would leave the desktop's palette in
    // place.
    applied_ = false;
    apply();
}

void DesktopAppearance::apply()
{
    const ui::Appearance next = choose(colorScheme_, desktopWindow_);
    // current_ starts as light, so without applied_ a first choice of light would never be
    // applied.
    if (applied_ && next == current_)
        return;
    current_ = next;
    applied_ = true;
    ui::applyAppearance(next);
    emit changed(next);
}

} // namespace corvane
