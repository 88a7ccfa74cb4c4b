#include "views/popover/MainPopoverView.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerOffers.h"
#include "views/RenderScheduling.h"
#include "views/popover/PopoverSections.h"

#include <QVBoxLayout>

namespace corvane {

// Everything the content shows, with the clock reduced to the busy rows' timers, the only texts
// read from it.
struct MainPopoverView::Shown {
    PopoverViewModel::RunnerList runners;
    PopoverViewModel::OptionalResultBanner banner;
    bool gitHubOK = false;
    std::string gitHubFooter;
    std::optional<std::string> gitHubBannerTitle;
    std::optional<std::string> gitHubBannerAction;
    std::optional<std::string> gitHubSetupCommand;
    bool measuringDisk = false;
    std::vector<QString> timers;
    bool operator==(const Shown&) const = default;
};

MainPopoverView::MainPopoverView(PopoverViewModel& viewModel, PopoverActions actions, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), actions_(std::move(actions)), stack_(new QVBoxLayout(this)),
      scheduler_(new ui::RenderScheduler([this] { render(); }, this)),
      rendered_(std::make_unique<ui::RenderedState<Shown>>())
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

MainPopoverView::~MainPopoverView() = default;

void MainPopoverView::requestRender()
{
    rendered_->forget();
    scheduler_->request();
}

MainPopoverView::Shown MainPopoverView::shown() const
{
    Shown shown{viewModel_.runners(),
                viewModel_.resultBanner(),
                viewModel_.gitHubCheckStatus().isOk(),
                viewModel_.gitHubFooterText(),
                viewModel_.gitHubBannerTitle(),
                viewModel_.gitHubBannerActionTitle(),
                viewModel_.gitHubSetupCommand(),
                viewModel_.isMeasuringDisk(),
                {}};
    for (const RunnerSnapshot& runner : viewModel_.busyRunners())
        shown.timers.push_back(PopoverSections::elapsedText(runner, viewModel_.now()));
    return shown;
}

void MainPopoverView::render()
{
    if (!rendered_->changesTo(shown()))
        return;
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
    if (RunnerOffers::offersReviewAndClean(viewModel_.reclaimableBytesTotal()))
        stack_->addWidget(reclaimSection(viewModel_));
    else if (viewModel_.isMeasuringDisk())
        stack_->addWidget(calculatingPlaceholder());
    stack_->addWidget(footer(viewModel_));
}

} // namespace corvane
