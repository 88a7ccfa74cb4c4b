#pragma once

#include "state/RunnerSnapshot.h"
#include "state/PlatformTexts.h"
#include "views/screens/ConfirmationScreen.h"

#include <functional>

namespace corvane {

struct TrashText;

// Confirms removing a runner GitHub dropped: its service is uninstalled and its folder goes to the
// Trash. Command+Delete confirms; a busy runner cannot be removed. The screen follows the runner's
// current snapshot (setRunner), so a runner that became busy meanwhile cannot be confirmed.
class RemoveConfirmView : public ConfirmationScreen {
    Q_OBJECT
public:
    RemoveConfirmView(RunnerSnapshot runner, bool isRunning, std::function<void()> onCancel,
                      std::function<void()> onConfirm, const PlatformTexts& texts = PlatformTexts(),
                      QWidget* parent = nullptr);

    const RunnerSnapshot& runner() const { return runner_; }
    // The runner's snapshot as the coordinator publishes it now.
    void setRunner(RunnerSnapshot runner);

private:
    QWidget* trashCard(const TrashText& trash);
    void refresh() override;

    RunnerSnapshot runner_;
    PlatformTexts texts_;
    ui::TextView* size_ = nullptr;
};

} // namespace corvane
