#include "CorvaneApp.h"

#include "AppCollaborators.h"
#include "AppUpdater.h"
#include "AttentionNotifier.h"
#include "FreedesktopNotifications.h"
#include "LoginItem.h"
#include "PlatformPaths.h"
#include "SettingsStore.h"
#include "TerminalLauncher.h"
#include "UpdateFramework.h"
#include "model/PopoverViewModel.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace corvane {

CorvaneApp::Parts CorvaneApp::platformParts(const QProcessEnvironment& environment)
{
    Parts parts;
    parts.settings = std::make_shared<SettingsStore>();
    parts.collaborators = [paths = PlatformPaths(environment)](std::shared_ptr<const SettingsStore> settings) {
        return applicationCollaborators(paths, std::move(settings));
    };
    parts.updateFramework = makePlatformUpdateFramework;
    parts.loginItem = makePlatformLoginItem();
    parts.terminal = std::make_shared<const TerminalLauncher>(environment);
    parts.chooseFolder = [] { return RunnerFolderChooser::choose(QApplication::activeWindow()); };
    // exit, not quit: Qt's quit first asks every window to close, and the popover window answers a
    // close with the quit confirmation.
    parts.terminate = [] { QCoreApplication::exit(0); };
    return parts;
}

CorvaneApp::CorvaneApp(LaunchModes modes, Parts parts, QObject* parent)
    : QObject(parent)
    , m_modes(modes)
    , m_settings(std::move(parts.settings))
    , m_viewModel(std::make_unique<PopoverViewModel>(parts.collaborators(m_settings)))
    , m_loginItem(std::move(parts.loginItem))
    , m_terminal(std::move(parts.terminal))
    , m_chooseFolder(std::move(parts.chooseFolder))
    , m_terminate(std::move(parts.terminate))
    , m_sleep(std::move(parts.sleep))
    , m_pendingWork(std::make_shared<int>(0))
{
    if (m_modes.isTestRun())
        return;
    PopoverViewModel* viewModel = m_viewModel.get();
    m_updater = std::make_unique<AppUpdater>([viewModel] { return viewModel->actionInProgress(); },
                                             parts.updateFramework ? parts.updateFramework() : nullptr, m_sleep);
    m_applicationLoop = std::make_unique<RefreshLoop>(*m_viewModel, RefreshLoop::applicationSchedule, m_sleep);
    // The loop's first refresh is always a full one.
    connect(m_applicationLoop.get(), &RefreshLoop::refreshed, this, &CorvaneApp::firstFullRefreshFinished,
            Qt::SingleShotConnection);
    m_applicationLoop->start(m_pendingWork);
}

// By the members' order: the widgets go first, then the loops, the updater and the coordinator.
CorvaneApp::~CorvaneApp() = default;

void CorvaneApp::showMenuBarItem(StatusItem::Presentation presentation, StatusItem::LabelRenderer renderLabel,
                                 PopoverWindow::ContentFactory makeContent)
{
    StatusItem::Popover popover{
        .makeContent = std::move(makeContent),
        .whileShown = [this]() -> std::unique_ptr<QObject> { return startPopoverLoop(); },
        // The window's close button quits the way the popover's quit buttons do.
        .onWindowCloseRequested = [this] { m_viewModel->setScreen(PopoverViewModel::Screen::quitConfirm()); },
    };
    m_statusItem = std::make_unique<StatusItem>(*m_viewModel, presentation, std::move(renderLabel), std::move(popover));
    m_statusItem->show();
    startNotifier();
}

void CorvaneApp::startNotifier()
{
    if (m_modes.isTestRun())
        return;
    auto* desktop = new FreedesktopNotifications(QDBusConnection::sessionBus(), this);
    AttentionNotifier::TrayMessage trayMessage;
    if (QSystemTrayIcon* tray = m_statusItem->trayIcon())
        trayMessage = [tray](const QString& summary, const QString& body) { tray->showMessage(summary, body); };
    std::shared_ptr<const SettingsStore> settings = m_settings;
    m_notifier = std::make_unique<AttentionNotifier>(
        *m_viewModel, [settings] { return settings->notificationsEnabled(); }, desktop, std::move(trayMessage));
    if (QSystemTrayIcon* tray = m_statusItem->trayIcon())
        connect(tray, &QSystemTrayIcon::messageClicked, m_notifier.get(), &AttentionNotifier::trayMessageClicked);
    connect(m_notifier.get(), &AttentionNotifier::activated, this, &CorvaneApp::openAtNotice);
}

void CorvaneApp::openAtNotice(const AttentionNotice& notice, bool onButton)
{
    const RunnerSnapshot* runner = nullptr;
    for (const RunnerSnapshot& candidate : m_viewModel->runners())
        if (notice.runnerID == candidate.id)
            runner = &candidate;
    using Action = AttentionNotice::Action;
    if (runner && onButton && notice.action == Action::reinstate)
        m_viewModel->beginReinstate(*runner);
    else if (runner && onButton && notice.action == Action::startService)
        m_viewModel->setScreen(PopoverViewModel::Screen::serviceActionConfirm(*runner, PopoverViewModel::ServiceAction::start));
    else
        m_viewModel->setScreen(runner ? PopoverViewModel::Screen::allRunners() : PopoverViewModel::Screen::popover());
    if (m_statusItem)
        m_statusItem->openPopover();
}

void CorvaneApp::addRunnerFolder()
{
    if (m_statusItem)
        m_statusItem->dismissPopup();
    QTimer::singleShot(0, this, &CorvaneApp::chooseAndAddRunnerFolder);
}

void CorvaneApp::chooseAndAddRunnerFolder()
{
    const std::optional<std::filesystem::path> folder = m_chooseFolder ? m_chooseFolder() : std::nullopt;
    if (folder && !folder->empty())
        addChosenRunnerFolder(*folder);
}

void CorvaneApp::addChosenRunnerFolder(const std::filesystem::path& folder)
{
    m_settings->addUserAddedRoot(folder);
    m_viewModel->rebuildNow();
}

void CorvaneApp::quit()
{
    // An action under way finishes first: a clean starts again the runner it stopped, and quitting
    // in the middle would leave that runner stopped. The quit screen says so.
    if (m_viewModel->actionInProgress()) {
        if (!m_quitWhenActionEnds)
            m_quitWhenActionEnds = connect(m_viewModel.get(), &PopoverViewModel::actionInProgressChanged, this, [this] {
                if (!m_viewModel->actionInProgress()) {
                    disconnect(m_quitWhenActionEnds);
                    quit();
                }
            });
        return;
    }
    if (m_terminate)
        m_terminate();
}

void CorvaneApp::openTerminal() const
{
    if (m_terminal)
        m_terminal->openTerminal();
}

void CorvaneApp::setOpenAtLogin(bool open) const
{
    if (!m_loginItem)
        return;
    if (open)
        m_loginItem->registerItem();
    else
        m_loginItem->unregisterItem();
}

std::unique_ptr<RefreshLoop> CorvaneApp::startPopoverLoop()
{
    if (m_modes.isTestRun())
        return nullptr;
    auto loop = std::make_unique<RefreshLoop>(*m_viewModel, RefreshLoop::popoverSchedule, m_sleep);
    loop->start(m_pendingWork);
    return loop;
}

} // namespace corvane
