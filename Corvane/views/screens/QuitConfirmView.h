#pragma once

#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

namespace ui {
class TextView;
}

// Confirms quitting; running jobs are not affected. No shortcut confirms. While an action runs,
// Corvane quits only once it has finished (a clean starts its runner again first), and the screen
// says so.
class QuitConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    QuitConfirmView(bool isRunning, std::function<void()> onCancel, std::function<void()> onConfirm,
                    QWidget* parent = nullptr);

private:
    void refresh() override;
    void confirm();

    std::function<void()> onConfirm_;
    ui::TextView* waitNote_ = nullptr;
    bool quitAsked_ = false;
};

} // namespace corvane
