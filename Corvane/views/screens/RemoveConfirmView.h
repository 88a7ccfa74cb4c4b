#pragma once

#include "state/RunnerSnapshot.h"
#include "state/PlatformTexts.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

// Confirms removing a runner GitHub dropped: its service is uninstalled and its folder goes to the
// Trash. Command+Delete confirms; a busy runner cannot be removed.
class RemoveConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    RemoveConfirmView(RunnerSnapshot runner, bool isRunning, std::function<void()> onCancel,
                      std::function<void()> onConfirm, const PlatformTexts& texts = PlatformTexts(),
                      QWidget* parent = nullptr);


private:
    QWidget* trashCard() const;
    QWidget* whatHappensCard(const PlatformTexts& texts) const;
    void refresh() override;

    RunnerSnapshot runner_;
};

} // namespace corvane
