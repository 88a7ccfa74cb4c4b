#pragma once

#include <memory>

namespace corvane {

// Starting the application when the user logs in; abstract so the welcome screen can be tested
// with a recording fake. Failures are swallowed: the switch gives no feedback, and the
// registration state is never read back.
class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// This platform's login item (an XDG autostart entry on Linux, the main app service on macOS).
std::unique_ptr<LoginItem> makePlatformLoginItem();

} // namespace corvane
