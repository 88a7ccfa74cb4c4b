#pragma once

#include "views/PopoverActions.h"

#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class QVBoxLayout;

namespace corvane {

class PopoverViewModel;

namespace ui {
class RenderScheduler;
}

// The main popover content: the result banner, then either the empty state or the busy section,
// GitHub banner, dropped runners, reclaim section (or its placeholder) and the footer. Each block is
// built again from the coordinator when a change it observes alters what that block shows, but for
// the busy section's moving figures, which it shows in place; it holds nothing of its own but what
// each block showed.
class MainPopoverView : public QWidget {
    Q_OBJECT
public:
    MainPopoverView(PopoverViewModel& viewModel, PopoverActions actions, QWidget* parent = nullptr);
    ~MainPopoverView() override;

    // Renders again, even if nothing it shows changed.
    void requestRender();

private:
    struct BlockShown;
    struct Block;
    std::vector<Block> blocksToShow();
    void render();

    PopoverViewModel& viewModel_;
    PopoverActions actions_;
    QVBoxLayout* stack_;
    ui::RenderScheduler* scheduler_;
    // The blocks in the layout's order, with what each shows.
    std::vector<std::pair<BlockShown, QPointer<QWidget>>> blocks_;
};

} // namespace corvane
