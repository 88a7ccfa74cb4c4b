#include "views/popover/MainPopoverView.h"

#include "model/PopoverViewModel.h"
#include "views/RenderScheduling.h"
#include "views/popover/PopoverSections.h"

#include <QVBoxLayout>

namespace corvane {

MainPopoverView::MainPopoverView(PopoverViewModel& viewModel, PopoverActions actions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), actions_(std::move(actions)), stack_(new QVBoxLayout(this)),
      scheduler_(new ui::RenderScheduler([this] { render(); }, this))
{
    setObjectName(QStringLiteral("popover"));
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(12);
    for (auto signal : {&PopoverViewModel::runnersChanged, &PopoverViewModel::nowChanged,
                        &PopoverViewModel::isMeasuringDiskChanged, &PopoverViewModel::gitHubCheckStatusChanged,
                        &PopoverViewModel::resultBannerChanged})
        connect(&viewModel, signal, scheduler_, &ui::RenderScheduler::request);
    render();
}

void MainPopoverView::requestRender() { scheduler_->request(); }

void MainPopoverView::render()
{
    while (QLayoutItem* item = stack_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    addContent();
    // Shown at once rather than at the next turn of the event loop, so the tooltip elements of
    // the new blocks take the place of the old ones before those are missed.
    for (int index = 0; index < stack_->count(); ++index)
        if (QWidget* block = stack_->itemAt(index)->widget())
            block->setVisible(true);
}

void MainPopoverView::addContent()
{
    using namespace PopoverSections;
    if (viewModel_.resultBanner())
        stack_->addWidget(resultBanner(viewModel_));
    if (viewModel_.runners().empty()) {
        stack_->addWidget(emptyState(viewModel_, actions_));
        return;
    }
    stack_->addWidget(busySection(viewModel_));
    if (viewModel_.gitHubBannerTitle())
        stack_->addWidget(gitHubBanner(viewModel_, actions_));
    if (!viewModel_.unregisteredRunners().empty())
        stack_->addWidget(droppedRunnersSection(viewModel_));
    if (viewModel_.reclaimableBytesTotal() >= reclaimThresholdBytes)
        stack_->addWidget(reclaimSection(viewModel_));
    else if (viewModel_.isMeasuringDisk())
        stack_->addWidget(calculatingPlaceholder());
    stack_->addWidget(footer(viewModel_));
}

} // namespace corvane
