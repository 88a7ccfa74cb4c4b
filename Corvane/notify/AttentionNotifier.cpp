/*
 * Turns each finished refresh of the view model into notices for the user. The view model's
 * picture and the memory of the previous step go through the attention events, which give back a
 * new memory and the notices to send. Clicks from the desktop service and from the tray both leave
 * through the same signal.
 */
#include "notify/AttentionNotifier.h"

#include "model/PopoverViewModel.h"
#include "notify/FreedesktopNotifications.h"

namespace corvane {
namespace {

AttentionEvents::GitHubCheck gitHubCheckOf(const PopoverViewModel::GitHubCheckStatus& status)
{
    AttentionEvents::GitHubCheck check;
    check.answered = status.isOk();
    if (const GitHubError* error = status.error())
        check.error = *error;
    return check;
}

} // namespace

AttentionNotifier::AttentionNotifier(PopoverViewModel& viewModel, std::function<bool()> enabled,
                                     FreedesktopNotifications* desktop, TrayMessage trayMessage, QObject* parent)
    : QObject(parent)
    , viewModel_(viewModel)
    , enabled_(std::move(enabled))
    , desktop_(desktop)
    , trayMessage_(std::move(trayMessage))
{
    connect(&viewModel_, &PopoverViewModel::fullRefreshFinished, this, &AttentionNotifier::evaluate);
    // Without a desktop service, clicks can come only through trayMessageClicked.
    if (desktop_)
        connect(desktop_, &FreedesktopNotifications::invoked, this, &AttentionNotifier::activated);
}

void AttentionNotifier::evaluate()
{
    const AttentionEvents::Input input{viewModel_.runners(), gitHubCheckOf(viewModel_.gitHubCheckStatus()),
                                       viewModel_.now(), viewModel_.stuckThresholdHours()};
    AttentionEvents::Step step = AttentionEvents::next(memory_, input);
    // The memory must be stored before the early return below, or episodes would go unfollowed
    // while notifications are off.
    memory_ = std::move(step.memory);
    if (enabled_ && !enabled_())
        return;
    for (const AttentionNotice& notice : step.notices)
        send(notice);
}

void AttentionNotifier::send(const AttentionNotice& notice)
{
    // Asked anew for each notice, so a service that appears or goes away later is taken into
    // account.
    if (desktop_ && desktop_->isAvailable()) {
        desktop_->notify(notice);
        return;
    }
    if (!trayMessage_)
        return;
    // A tray click does not say which message it was for, so only the latest notice is kept.
    lastTrayNotice_ = notice;
    trayMessage_(QString::fromStdString(notice.summary), QString::fromStdString(notice.body));
}

void AttentionNotifier::trayMessageClicked()
{
    if (lastTrayNotice_)
        emit activated(*lastTrayNotice_, false);
}

} // namespace corvane
