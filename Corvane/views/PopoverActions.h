#pragma once

#include <functional>

namespace corvane {

// What the popover asks of the application around it; the shell supplies these. An empty function
// does nothing.
struct PopoverActions {
    std::function<void()> onAddRunnerFolder; // opens the add-folder panel
    std::function<void()> onQuit;            // terminates the application
    std::function<void()> openTerminal;      // opens the terminal application, without waiting
    std::function<void(bool)> setOpenAtLogin; // registers (true) or unregisters the login item
};

// The stored first-run flag "cv.hasCompletedWelcome", abstract so the popover does not depend on
// the shell's settings store.
class WelcomeSettings {
public:
    virtual ~WelcomeSettings() = default;
    virtual bool hasCompletedWelcome() const = 0;
    virtual void setHasCompletedWelcome(bool completed) = 0;
};

} // namespace corvane
