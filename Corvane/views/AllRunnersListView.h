#pragma once

#include "state/RunnerSnapshot.h"
#include "views/RenderScheduling.h"

#include <QPointer>
#include <QWidget>

#include <QMenu>

#include <utility>
#include <vector>

class QVBoxLayout;

namespace corvane {

class PopoverViewModel;

namespace ui {
class TextView;
} // namespace ui

// Every runner the coordinator knows, one row each: a status mark and text, the folder size, and
// the service actions that apply. Each action only opens its confirmation screen. It follows the
// coordinator's `runners` and `now`, renders again only when what it shows changed, and holds
// nothing of its own but that.
class AllRunnersListView : public QWidget {
    Q_OBJECT
public:
    enum class StatusMark { droppedSquare, byHandRing, crashLoopingCircle, busyCircle, offlineCircle, idleCircle };

    explicit AllRunnersListView(PopoverViewModel& viewModel, QWidget* parent = nullptr);

    static StatusMark statusMark(const RunnerSnapshot& runner);
    // Dropped, crash looping or with a discovery issue: the status text is orange.
    static bool isWarning(const RunnerSnapshot& runner);

    // The menu of the last "Actions" button pressed.
    QMenu* actionsMenu() const { return menu_; }
    // Shows the actions menu of the row under the given button (tests press the button instead).
    void openActionsMenu(const RunnerSnapshot& runner, QWidget* button);

private:
    QWidget* header();
    void render();
    QWidget* row(const RunnerSnapshot& runner, const QString& status);
    QWidget* nameBlock(const RunnerSnapshot& runner, const QString& status);
    void addControls(QLayout* layout, const RunnerSnapshot& runner);

    // The runners and their status texts, the only ones read from the clock.
    using Shown = std::pair<std::vector<RunnerSnapshot>, std::vector<QString>>;

    PopoverViewModel& viewModel_;
    ui::RenderScheduler* scheduler_;
    ui::RenderedState<Shown> rendered_;
    ui::TextView* title_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPointer<QMenu> menu_;
};

} // namespace corvane
