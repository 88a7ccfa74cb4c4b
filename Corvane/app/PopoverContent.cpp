#include "PopoverContent.h"

#include "CorvaneApp.h"
#include "SettingsStore.h"
#include "views/MenuBarLabel.h"
#include "views/PopoverRootView.h"

#include <QStringList>

namespace corvane {

PopoverContent::PopoverContent(CorvaneApp& app)
    : m_app(app)
    , m_welcomeFlag(app.settings())
{
}

StatusItem::Label PopoverContent::menuBarLabel(const MenuBarStatus& status)
{
    return {MenuBarLabel::trayIcon(status), MenuBarLabel::spokenLabel(status)};
}

QWidget* PopoverContent::make(QWidget* parent)
{
    CorvaneApp& app = m_app;
    PopoverActions actions{
        .onAddRunnerFolder = [&app] { app.addRunnerFolder(); },
        .onQuit = [&app] { app.quit(); },
        .openTerminal = [&app] { app.openTerminal(); },
        .setOpenAtLogin = [&app](bool open) { app.setOpenAtLogin(open); },
    };
    // The views keep the welcome screen away in a UI-test run, which they tell by this argument.
    const QStringList arguments = app.modes().isUITest ? QStringList{QStringLiteral("-CV_UI_TEST")} : QStringList{};
    return new PopoverRootView(app.viewModel(), m_welcomeFlag, std::move(actions), arguments, parent);
}

bool PopoverContent::WelcomeFlag::hasCompletedWelcome() const
{
    return m_settings.hasCompletedWelcome();
}

void PopoverContent::WelcomeFlag::setHasCompletedWelcome(bool completed)
{
    m_settings.setHasCompletedWelcome(completed);
}

} // namespace corvane
