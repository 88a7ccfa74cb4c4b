// The application follows the desktop's light or dark preference: the portal's colour-scheme
// setting, live, or the desktop palette where no portal answers. Runs on a private session bus
// (dbus-run-session) with a small portal of its own written from the documented Settings interface.
#include "TableCases.h"
#include "app/DesktopAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Appearance = ui::Appearance;

// No colorScheme stands for a portal that gave no answer, which is a different input from the
// value 0.
struct ChoiceCase {
    const char* name;
    std::optional<uint> colorScheme;
    QColor desktopWindow;
    Appearance expected;
};
CORVANE_TABLE_CASE_PRINTS(ChoiceCase, row.name)

class AppearanceChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(AppearanceChoice, FollowsThePreferenceElseTheDesktopWindowColour)
{
    const ChoiceCase& row = GetParam();
    EXPECT_EQ(DesktopAppearance::choose(row.colorScheme, row.desktopWindow), row.expected);
}

// Only 1 (dark) and 2 (light) decide by themselves, and their rows use a desktop of the opposite
// shade to prove it. For 0, an unknown 7 or no value the window colour decides: 0x202020 and
// 0x303030 count as dark, 0xEFEFEF as light.
INSTANTIATE_TEST_SUITE_P(
    Desktop, AppearanceChoice,
    ::testing::Values(ChoiceCase{"PrefersDarkOverALightDesktop", 1u, QColor(0xEFEFEF), Appearance::dark},
                      ChoiceCase{"PrefersLightOverADarkDesktop", 2u, QColor(0x202020), Appearance::light},
                      ChoiceCase{"NoPreferenceDarkWindow", 0u, QColor(0x202020), Appearance::dark},
                      ChoiceCase{"NoPreferenceLightWindow", 0u, QColor(0xEFEFEF), Appearance::light},
                      ChoiceCase{"NoPortalDarkWindow", std::nullopt, QColor(0x303030), Appearance::dark},
                      ChoiceCase{"UnknownValueLightWindow", 7u, QColor(0xEFEFEF), Appearance::light}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The desktop portal's Settings interface, as far as the colour scheme goes.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(uint scheme) : scheme_(scheme) {}

    // Stores the scheme before announcing it, so a Read prompted by the signal already returns the
    // new value. The signal wraps the value once, where Read wraps it twice.
    void change(const QDBusConnection& bus, uint scheme)
    {
        scheme_ = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme_));
        bus.send(signal);
    }

public slots:
    // Older portals wrap the value twice; the reader must take both.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant());
        // The return type is the outer wrapper and the value inside is a QDBusVariant again, which
        // gives the double wrapping.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }

private:
    uint scheme_;
};

// Keeps the event loop turning instead of sleeping, because the fake portal lives in this same
// thread and could not answer otherwise. The condition is tested once more at the end, so one that
// became true in the last round still counts.
bool waitFor(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The application-wide palette, which shows whether the appearance was really applied and not just
// reported.
QColor windowColour() { return QApplication::palette().color(QPalette::Window); }

class PortalAppearance : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus (run under dbus-run-session)";
        // The palette is shared by the whole process and DesktopAppearance changes it, so each
        // test starts again from a light desktop. It also means that a dark result in the portal
        // test must come from the portal.
        QApplication::setPalette(QPalette(QColor(0xEFEFEF)));
    }
    void TearDown() override
    {
        // Also runs for tests that were skipped or never started a portal; those have no
        // connection to close. Giving up the name keeps this portal from answering in a later
        // test.
        if (portalBus_.isConnected()) {
            portalBus_.unregisterService(portalService);
            QDBusConnection::disconnectFromBus(portalBus_.name());
        }
    }

    void startPortal(FakeSettingsPortal& portal)
    {
        portalBus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        // The object is exported before the name is claimed, so whoever sees the service appear
        // can call Read at once.
        ASSERT_TRUE(portalBus_.registerObject(portalPath, &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalBus_.registerService(portalService));
    }

    QDBusConnection portalBus_{QString()};
};

TEST_F(PortalAppearance, TakesThePortalsPreferenceAndSwitchesWhenItChanges)
{
    // Declared before the appearance, so it is destroyed after it and can answer for as long as
    // the appearance exists.
    FakeSettingsPortal portal(1);
    startPortal(portal);
    DesktopAppearance appearance;
    ASSERT_TRUE(waitFor([&] { return appearance.current() == Appearance::dark; }));
    EXPECT_EQ(windowColour(), ui::darkPalette().color(QPalette::Window));

    // The switch has to arrive through the signal, as the same DesktopAppearance stays in use.
    portal.change(portalBus_, 2);
    ASSERT_TRUE(waitFor([&] { return appearance.current() == Appearance::light; }));
    EXPECT_EQ(windowColour(), ui::lightPalette().color(QPalette::Window));
}

TEST_F(PortalAppearance, WithoutAPortalTheDesktopPaletteDecides)
{
    // Replaces the light palette from SetUp before the appearance is created, since the desktop's
    // colour is the only input left here.
    QApplication::setPalette(QPalette(QColor(0x2A2A2A)));
    DesktopAppearance appearance;
    // No waiting here: without a portal the choice must be made by the time the constructor
    // returns.
    EXPECT_EQ(appearance.current(), Appearance::dark);
    // The desktop's own 0x2A2A2A must have given way to the application's dark palette.
    EXPECT_EQ(windowColour(), ui::darkPalette().color(QPalette::Window));
}

} // namespace
} // namespace corvane

#include "DesktopAppearanceTests.moc"
