#include "AttentionNotifier.h"

#include "FreedesktopNotifications.h"
#include "model/PopoverViewModel.h"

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
    , m_viewModel(viewModel)
    , m_enabled(std::move(enabled))
    , m_desktop(desktop)
    , m_trayMessage(std::move(trayMessage))
{
    connect(&m_viewModel, &PopoverViewModel::fullRefreshFinished, this, &AttentionNotifier::evaluate);
    if (m_desktop)
        connect(m_desktop, &FreedesktopNotifications::invoked, this, &AttentionNotifier::activated);
}

void AttentionNotifier::evaluate()
{
    const AttentionEvents::Input input{m_viewModel.runners(), gitHubCheckOf(m_viewModel.gitHubCheckStatus()),
                                       m_viewModel.now(), m_viewModel.stuckThresholdHours()};
    AttentionEvents::Step step = AttentionEvents::next(m_memory, input);
    m_memory = std::move(step.memory);
    if (m_enabled && !m_enabled())
        return;
    for (const AttentionNotice& notice : step.notices)
        send(notice);
}

void AttentionNotifier::send(const AttentionNotice& notice)
{
    if (m_desktop && m_desktop->isAvailable()) {
        m_desktop->notify(notice);
        return;
    }
    if (!m_trayMessage)
        return;
    m_lastTrayNotice = notice;
    m_trayMessage(QString::fromStdString(notice.summary), QString::fromStdString(notice.body));
}

void AttentionNotifier::trayMessageClicked()
{
    if (m_lastTrayNotice)
        emit activated(*m_lastTrayNotice, false);
}

} // namespace corvane
