#pragma once

#include "views/PopoverActions.h"

#include <QWidget>

class QVBoxLayout;

namespace corvane {

class PopoverViewModel;

namespace ui {
class RenderScheduler;
}

// The main popover content: the result banner, then either the empty state or the busy section,
// GitHub banner, dropped runners, reclaim section (or its placeholder) and the footer. Built again
// from the coordinator on every change it observes; it holds nothing of its own.
class MainPopoverView : public QWidget {
    Q_OBJECT
public:
    // At and above this many reclaimable bytes the reclaim section shows.
    static constexpr std::int64_t reclaimThresholdBytes = 100'000'000;

    MainPopoverView(PopoverViewModel& viewModel, PopoverActions actions, QWidget* parent = nullptr);

    void requestRender();

private:
    void render();
    void addContent();

    PopoverViewModel& viewModel_;
    PopoverActions actions_;
    QVBoxLayout* stack_;
    ui::RenderScheduler* scheduler_;
};

} // namespace corvane
