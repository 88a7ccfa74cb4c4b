#pragma once

#include <QPointer>
#include <QWidget>

namespace corvane {

class RunnerTooltipBubble;
class RunnerTooltipState;

// The one layer above the whole popover that draws the bubble of the shown element, in the
// popover root's coordinates, so no card clips it. It covers the root and lets every pointer
// event through.
class RunnerTooltipOverlay : public QWidget {
    Q_OBJECT
public:
    RunnerTooltipOverlay(RunnerTooltipState* state, QWidget* root);

    RunnerTooltipBubble* bubble() const { return bubble_; }
    // Shows, moves or hides the bubble for the state's current payload.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<RunnerTooltipState> state_;
    RunnerTooltipBubble* bubble_;
};

} // namespace corvane
