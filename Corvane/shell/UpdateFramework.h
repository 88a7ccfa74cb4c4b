#pragma once

#include <functional>
#include <memory>

namespace corvane {

// What the update framework asks the application before the relaunch that installs an update.
class UpdateDelegate {
public:
    virtual ~UpdateDelegate() = default;
    // True postpones the relaunch; the delegate then calls `install` once, later, on the UI thread.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
};

// The software-update framework the application only starts; abstract so tests can stand in for
// it, and absent where the package manager updates the application.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Starts the framework's updater at once, asking `delegate` before every relaunch. The delegate
    // owns the framework and outlives it.
    virtual void start(UpdateDelegate& delegate) = 0;
};

// This platform's update framework, or null where none serves.
std::unique_ptr<UpdateFramework> makePlatformUpdateFramework();

} // namespace corvane
