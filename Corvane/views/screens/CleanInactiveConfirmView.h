#pragma once

#include "state/RunnerSnapshot.h"
#include "views/screens/CleanConfirmationScreen.h"

#include <functional>
#include <set>
#include <vector>

namespace corvane {

namespace ui {
class TextView;
}

// Confirms cleaning the inactive runners and lets the user pick them and whether old logs go too.
// The list is the one given when the screen opened; the ticked runners (all at first) and the
// old-logs choice (off at first) are the screen's own state.
class CleanInactiveConfirmView : public CleanConfirmationScreen {
    Q_OBJECT
public:
    using Runners = std::vector<RunnerSnapshot>;

    CleanInactiveConfirmView(Runners runners, bool isRunning, std::optional<std::string> progressText,
                             std::function<void()> onCancel, std::function<void(Runners, bool)> onConfirm,
                              const PlatformTexts& texts = PlatformTexts(), QWidget* parent = nullptr);

    Runners selectedRunners() const;
    const std::set<std::string>& selectedIDs() const { return selectedIDs_; }
    bool includeOldLogs() const { return includeOldLogs_; }

private:
    CleanInactiveText currentText() const;
    QWidget* runnerListCard(const std::vector<CleanInactiveRunnerLine>& lines);
    QWidget* runnerRow(const RunnerSnapshot& runner, const CleanInactiveRunnerLine& line);
    QWidget* oldLogsRow(const OldLogsOptionText& option);
    void refresh() override;

    Runners runners_;
    std::set<std::string> selectedIDs_;
    bool includeOldLogs_ = false;
    ui::TextView* oldLogsBytes_ = nullptr;
    std::vector<ui::TextView*> rowBytes_; // one per runner, in list order
};

} // namespace corvane
