#pragma once

#include "views/PopoverActions.h"
#include "views/RenderScheduling.h"

#include <QWidget>

#include <memory>

class QVBoxLayout;

namespace corvane {

class PopoverViewModel;

// The main popover content: the result banner, then either the empty state or the busy section,
// GitHub banner, dropped runners, reclaim section (or its placeholder) and the footer. Built again
// from the coordinator whenever a change it observes alters what it shows; it holds nothing of its
// own but that.
class MainPopoverView : public QWidget {
    Q_OBJECT
public:
    MainPopoverView(PopoverViewModel& viewModel, PopoverActions actions, QWidget* parent = nullptr);
    ~MainPopoverView() override;

    // Renders again, even if nothing it shows changed.
    void requestRender();

private:
    struct Shown;
    Shown shown() const;
    void render();
    void addContent();

    PopoverViewModel& viewModel_;
    PopoverActions actions_;
    QVBoxLayout* stack_;
    ui::RenderScheduler* scheduler_;
    std::unique_ptr<ui::RenderedState<Shown>> rendered_;
};

} // namespace corvane
