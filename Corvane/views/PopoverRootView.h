#pragma once

#include "model/CoordinatorTypes.h"
#include "views/PopoverActions.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace corvane {

class ConfirmationScreen;
class PopoverViewModel;
class RunnerTooltipOverlay;
class RunnerTooltipState;

// The whole content of the popover: exactly one screen at a time, chosen by the coordinator's
// `screen` (the main popover, the all-runners list or a confirmation screen), the first-run welcome
// gate in front of the main popover, and the tooltip layer above everything. It holds no runner
// state: every control assigns `screen` or starts one coordinator operation, fire and forget.
class PopoverRootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 380;

    // A user-interface test run (`isUITest`) keeps the welcome screen away.
    PopoverRootView(PopoverViewModel& viewModel, WelcomeSettings& settings, PopoverActions actions, bool isUITest,
                    QWidget* parent = nullptr);
    ~PopoverRootView() override;

    RunnerTooltipState& tooltipState() const { return *tooltipState_; }
    RunnerTooltipOverlay* tooltipOverlay() const { return overlay_; }
    // The screen shown now.
    QWidget* currentScreen() const { return current_; }
    bool showsWelcome() const;

protected:
    bool event(QEvent* event) override;

private:
    bool welcomeGateIsClosed() const;
    void showCurrentScreen();
    QWidget* buildScreen();
    QWidget* buildWelcome();
    QWidget* buildConfirmation(const coordinator::Screen& screen);
    QWidget* buildCleanScreen(const coordinator::Screen& screen);
    QWidget* buildActionScreen(const coordinator::Screen& screen);
    void completeWelcome();
    void forwardRunning();
    void forwardRunnerCount();
    // The removal screen follows the runner as published now, so a runner that became busy cannot
    // be confirmed; a runner no longer published keeps the snapshot it was opened with.
    RunnerSnapshot currentSnapshot(const RunnerSnapshot& opened) const;
    void forwardRemovalRunner();
    void forwardLabelsText();
    void fitHeight();

    PopoverViewModel& viewModel_;
    WelcomeSettings& settings_;
    PopoverActions actions_;
    bool isUITest_;
    RunnerTooltipState* tooltipState_;
    RunnerTooltipOverlay* overlay_;
    QVBoxLayout* layout_;
    QWidget* current_ = nullptr;
    std::optional<coordinator::Screen> shownScreen_;
};

} // namespace corvane
