#pragma once

#include "app/StatusItem.h"
#include "views/PopoverActions.h"

class QWidget;

namespace corvane {

class CorvaneApp;
class SettingsStore;

// The views the application shows: the menu-bar label, and the popover's root view over the
// application's coordinator and settings, with the shell actions. Must outlive every popover it
// builds (the views read the welcome flag through it).
class PopoverContent {
public:
    explicit PopoverContent(CorvaneApp& app);

    static StatusItem::Label menuBarLabel(const MenuBarStatus& status);
    QWidget* make(QWidget* parent);

private:
    // The settings store's welcome flag, as the views ask for it.
    class WelcomeFlag final : public WelcomeSettings {
    public:
        explicit WelcomeFlag(SettingsStore& settings) : settings_(settings) {}
        bool hasCompletedWelcome() const override;
        void setHasCompletedWelcome(bool completed) override;

    private:
        SettingsStore& settings_;
    };

    CorvaneApp& app_;
    WelcomeFlag welcomeFlag_;
};

} // namespace corvane
