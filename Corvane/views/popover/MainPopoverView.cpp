#include "views/popover/MainPopoverView.h"

#include "model/PopoverViewModel.h"
#include "state/RunnerOffers.h"
#include "views/RenderScheduling.h"
#include "views/popover/BusySection.h"
#include "views/popover/PopoverSections.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// What fixes one block of the content, as a value: its kind, the runners it lists and its other
// texts. A block whose value changed is built again; figures a block updates in place are not in it.
struct MainPopoverView::BlockShown {
    std::string kind;
    PopoverViewModel::RunnerList runners;
    std::vector<QString> texts;
    bool operator==(const BlockShown&) const = default;
};

struct MainPopoverView::Block {
    BlockShown shown;
    std::function<QWidget*()> build;
    // Shows the moving figures of a block kept from the last render; none for most blocks.
    std::function<void(QWidget*)> update = {};
};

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

MainPopoverView::~MainPopoverView() = default;

void MainPopoverView::requestRender()
{
    for (auto& [shown, widget] : blocks_)
        shown.kind.clear(); // matches no block: each is built again
    scheduler_->request();
}

// Builds again only the blocks whose value changed; a refresh that changes nothing on screen
// (every refresh moves the coordinator's time) leaves every widget, and the screen, as it is.
void MainPopoverView::render()
{
    std::vector<Block> plan = blocksToShow();
    const bool unchanged = plan.size() == blocks_.size()
        && std::equal(plan.begin(), plan.end(), blocks_.begin(),
                      [](const Block& next, const auto& shown) { return next.shown == shown.first && shown.second; });
    if (unchanged) {
        for (std::size_t index = 0; index < plan.size(); ++index)
            if (plan[index].update)
                plan[index].update(blocks_[index].second);
        return;
    }
    std::vector<std::pair<BlockShown, QPointer<QWidget>>> next;
    std::vector<QWidget*> built;
    for (Block& block : plan) {
        auto kept = std::find_if(blocks_.begin(), blocks_.end(),
                                 [&](const auto& shown) { return shown.first == block.shown && shown.second; });
        QPointer<QWidget> widget = kept != blocks_.end() ? std::exchange(kept->second, nullptr) : nullptr;
        if (!widget)
            built.push_back(widget = block.build());
        else if (block.update)
            block.update(widget);
        next.emplace_back(std::move(block.shown), widget);
    }
    while (QLayoutItem* item = stack_->takeAt(0))
        delete item; // the layout's items only: the widgets kept go back in below
    for (auto& [shown, widget] : blocks_)
        delete widget.data();
    blocks_ = std::move(next);
    for (auto& [shown, widget] : blocks_)
        stack_->addWidget(widget);
    // Shown at once rather than at the next turn of the event loop, so the tooltip elements of
    // the new blocks take the place of the old ones before those are missed.
    for (QWidget* block : built)
        block->setVisible(true);
}

std::vector<MainPopoverView::Block> MainPopoverView::blocksToShow()
{
    using namespace PopoverSections;
    PopoverViewModel& vm = viewModel_;
    std::vector<Block> blocks;
    if (const auto& banner = vm.resultBanner())
        blocks.push_back({{"banner", {}, {QString::fromStdString(banner->message), banner->isError ? "error" : ""}},
                          [&vm] { return resultBanner(vm); }});
    if (vm.runners().empty()) {
        blocks.push_back({{"empty", {}, {}}, [this] { return emptyState(viewModel_, actions_); }});
        return blocks;
    }
    blocks.push_back({{"busy", {}, BusySection::layoutKey(vm.busyRunners())},
                      [&vm] { return new BusySection(vm); },
                      [&vm](QWidget* section) { static_cast<BusySection*>(section)->showFigures(vm); }});
    if (const auto title = vm.gitHubBannerTitle()) {
        const auto text = [](const std::optional<std::string>& value) { return QString::fromStdString(value.value_or("")); };
        blocks.push_back({{"gitHub", {}, {text(title), text(vm.gitHubBannerActionTitle()), text(vm.gitHubSetupCommand())}},
                          [this] { return gitHubBanner(viewModel_, actions_); }});
    }
    if (auto dropped = vm.unregisteredRunners(); !dropped.empty())
        blocks.push_back({{"dropped", std::move(dropped), {}}, [&vm] { return droppedRunnersSection(vm); }});
    if (RunnerOffers::offersReviewAndClean(vm.reclaimableBytesTotal()))
        blocks.push_back({{"reclaim", vm.cleanableInactiveRunners(), {}}, [&vm] { return reclaimSection(vm); }});
    else if (vm.isMeasuringDisk())
        blocks.push_back({{"calculating", {}, {}}, [] { return calculatingPlaceholder(); }});
    blocks.push_back({{"footer", {}, {QString::number(vm.runners().size()), QString::fromStdString(vm.gitHubFooterText())}},
                      [&vm] { return footer(vm); }});
    return blocks;
}

} // namespace corvane
