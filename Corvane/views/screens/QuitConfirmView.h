#pragma once

#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

// Confirms quitting; running jobs are not affected. No shortcut confirms.
class QuitConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    QuitConfirmView(std::function<void()> onCancel, std::function<void()> onConfirm, QWidget* parent = nullptr);

};

} // namespace corvane
