#pragma once

#include "model/CoordinatorTypes.h"
#include "state/RunnerSnapshot.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

struct BusyJobWarningText;

namespace ui {
class CheckBox;
}

// Confirms starting, stopping or restarting a runner's service. Stopping or restarting a busy
// runner fails its job, so Confirm then waits for the user's acknowledgement, which starts off
// each time the screen is built. No shortcut confirms.
class ServiceActionConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    using ServiceAction = coordinator::ServiceAction;

    ServiceActionConfirmView(RunnerSnapshot runner, ServiceAction action, bool isRunning, std::function<void()> onCancel,
                             std::function<void()> onConfirm, QWidget* parent = nullptr);

    bool confirmedBusyJobStop() const { return confirmedBusyJobStop_; }

private:
    bool warnsOfBusyJob() const;
    QWidget* warningCard(const BusyJobWarningText& warning);
    void refresh() override;

    RunnerSnapshot runner_;
    ServiceAction action_;
    bool confirmedBusyJobStop_ = false;
};

} // namespace corvane
