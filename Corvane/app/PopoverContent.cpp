/*
 * Connects the views to the application: the root view gets the shell actions as closures over
 * CorvaneApp, and the welcome flag as an adapter that reads and writes the settings store
 * directly, keeping no copy.
 */
#include "app/PopoverContent.h"

#include "app/CorvaneApp.h"
#include "shell/SettingsStore.h"
#include "views/MenuBarLabel.h"
#include "views/PopoverRootView.h"

namespace corvane {

PopoverContent::PopoverContent(CorvaneApp& app)
    : app_(app)
    , welcomeFlag_(app.settings())
{
}

StatusItem::Label PopoverContent::menuBarLabel(const MenuBarStatus& status)
{
    return {MenuBarLabel::trayIcon(status), MenuBarLabel::spokenLabel(status)};
}

QWidget* PopoverContent::make(QWidget* parent)
{
    // A local reference lets the closures capture the application itself instead of this object.
    CorvaneApp& app = app_;
    PopoverActions actions{
        .onAddRunnerFolder = [&app] { app.addRunnerFolder(); },
        .onQuit = [&app] { app.quit(); },
        .openTerminal = [&app] { app.openTerminal(); },
        .setOpenAtLogin = [&app](bool open) { app.setOpenAtLogin(open); },
    };
    return new PopoverRootView(app.viewModel(), welcomeFlag_, std::move(actions), app.modes().isUITest, parent);
}

bool PopoverContent::WelcomeFlag::hasCompletedWelcome() const
{
    return settings_.hasCompletedWelcome();
}

void PopoverContent::WelcomeFlag::setHasCompletedWelcome(bool completed)
{
    settings_.setHasCompletedWelcome(completed);
}

} // namespace corvane
