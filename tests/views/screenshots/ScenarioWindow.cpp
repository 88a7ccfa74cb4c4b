/*
 * Builds a machine for one scenario, publishes it, opens the popover through a tray status item
 * and passes the open window to the caller's `look`. The machine, the flag and the status item are
 * locals, so the window reference must not be kept after `look` returns.
 */
#include "ScreenshotScenarios.h"
#include "ViewTestSupport.h"
#include "app/PopoverContent.h"
#include "app/StatusItem.h"
#include "views/PopoverRootView.h"

namespace corvane::screenshots {
namespace {

class StoredFlag : public WelcomeSettings {
public:
    explicit StoredFlag(bool completed) : completed_(completed) {}
    bool hasCompletedWelcome() const override { return completed_; }
    void setHasCompletedWelcome(bool completed) override { completed_ = completed; }

private:
    bool completed_;
};

} // namespace

bool showScenario(const Scenario& scenario, const std::function<void(PopoverWindow&)>& look)
{
    testing::ViewTestMachine machine;
    scenario.setUp(machine);
    machine.publish();
    StoredFlag flag(!scenario.welcome);
    // `makeContent` captures the machine and the flag by reference; both are declared before
    // `item`, so they outlive it.
    StatusItem::Popover popover{
        .makeContent = [&](QWidget* parent) -> QWidget* {
            return new PopoverRootView(machine.viewModel(), flag, PopoverActions{}, false, parent);
        },
        .whileShown = {},
        .onWindowCloseRequested = {},
    };
    StatusItem item(machine.viewModel(), StatusItem::Presentation::tray, PopoverContent::menuBarLabel,
                    std::move(popover));
    item.openPopover();
    PopoverWindow* window = item.popover();
    auto* root = window != nullptr ? qobject_cast<PopoverRootView*>(window->content()) : nullptr;
    if (root == nullptr)
        return false;
    testing::settle();
    // Acting comes after publishing and settling, since scenarios look up published snapshots and
    // shown widgets.
    if (scenario.act)
        scenario.act(machine, *root);
    if (scenario.settleAfterAct)
        testing::settle();
    look(*window);
    return true;
}

} // namespace corvane::screenshots
