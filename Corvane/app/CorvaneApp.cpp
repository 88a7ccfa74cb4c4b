/*
 * Wires the application together and carries out what the popover asks of it. platformServices
 * gathers the real services; the constructor consumes them to build the view model and, in a
 * normal run, the updater and the application loop; showMenuBarItem later adds the tray item and
 * the notifier. They all work with the one view model, and the refresh loops share the
 * pendingWork_ token. In a test run the updater, loop and notifier pointers stay null, so code
 * using them has to check.
 */
#include "app/CorvaneApp.h"

#include "model/PopoverViewModel.h"
#include "notify/AttentionNotifier.h"
#include "notify/FreedesktopNotifications.h"
#include "platform/PlatformPaths.h"
#include "shell/AppCollaborators.h"
#include "shell/AppUpdater.h"
#include "shell/LoginItem.h"
#include "shell/SettingsStore.h"
#include "shell/TerminalLauncher.h"
#include "shell/UpdateFramework.h"

#include <QApplication>
#include <QDBusConnection>
#include <QSystemTrayIcon>
#include <QTimer>

#include <utility>

namespace corvane {

CorvaneApp::PlatformServices CorvaneApp::platformServices(const QProcessEnvironment& environment)
{
    PlatformServices services;
    services.settings = std::make_shared<SettingsStore>();
    // The paths are made from `environment` now and kept in the closure. The settings come in as
    // an argument, so the coordinator reads the same store that addChosenRunnerFolder writes.
    services.collaborators = [paths = PlatformPaths(environment)](std::shared_ptr<const SettingsStore> settings) {
        return applicationCollaborators(paths, std::move(settings));
    };
    services.updateFramework = makePlatformUpdateFramework;
    services.loginItem = makePlatformLoginItem();
    services.terminal = std::make_shared<const TerminalLauncher>(environment);
    services.chooseFolder = [] { return RunnerFolderChooser::choose(QApplication::activeWindow()); };
    // exit, not quit: Qt's quit first asks every window to close, and the popover window answers a
    // close with the quit confirmation.
    services.terminate = [] { QCoreApplication::exit(0); };
    return services;
}

// Members are initialised in the order of their declaration, so settings_ already holds the store
// when the collaborators are built from it. services.settings is empty by then and must not be
// used in its place.
CorvaneApp::CorvaneApp(LaunchModes modes, PlatformServices services, QObject* parent)
    : QObject(parent)
    , modes_(modes)
    , settings_(std::move(services.settings))
    , viewModel_(std::make_unique<PopoverViewModel>(services.collaborators(settings_)))
    , loginItem_(std::move(services.loginItem))
    , terminal_(std::move(services.terminal))
    , chooseFolder_(std::move(services.chooseFolder))
    , terminate_(std::move(services.terminate))
    , sleep_(std::move(services.sleep))
    , pendingWork_(std::make_shared<int>(0))
{
    if (modes_.isTestRun())
        return;
    PopoverViewModel* viewModel = viewModel_.get();
    // The updater gets a question to ask, not a value, so it also sees an action that begins
    // later. The raw pointer holds because updater_ is declared after viewModel_ and so is
    // destroyed before it.
    updater_ = std::make_unique<AppUpdater>([viewModel] { return viewModel->actionInProgress(); },
                                             services.updateFramework ? services.updateFramework() : nullptr, sleep_);
    applicationLoop_ = std::make_unique<RefreshLoop>(*viewModel_, RefreshLoop::applicationSchedule, sleep_);
    // The loop's first refresh is always a full one.
    connect(applicationLoop_.get(), &RefreshLoop::refreshed, this, &CorvaneApp::firstFullRefreshFinished,
            Qt::SingleShotConnection);
    // Started only once the connection exists, so the first refresh cannot be missed.
    applicationLoop_->start(pendingWork_);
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
        .onWindowCloseRequested = [this] { viewModel_->setScreen(PopoverViewModel::Screen::quitConfirm()); },
    };
    statusItem_ = std::make_unique<StatusItem>(*viewModel_, presentation, std::move(renderLabel), std::move(popover));
    statusItem_->show();
    // Comes after statusItem_ is set, since the notifier asks it for its tray icon.
    startNotifier();
}

void CorvaneApp::startNotifier()
{
    if (modes_.isTestRun())
        return;
    // A QObject child is deleted after the members, so this outlives notifier_, which is given the
    // raw pointer.
    auto* desktop = new FreedesktopNotifications(QDBusConnection::sessionBus(), this);
    AttentionNotifier::TrayMessage trayMessage;
    if (QSystemTrayIcon* tray = statusItem_->trayIcon())
        trayMessage = [tray](const QString& summary, const QString& body) { tray->showMessage(summary, body); };
    std::shared_ptr<const SettingsStore> settings = settings_;
    notifier_ = std::make_unique<AttentionNotifier>(
        *viewModel_, [settings] { return settings->notificationsEnabled(); }, desktop, std::move(trayMessage));
    if (QSystemTrayIcon* tray = statusItem_->trayIcon())
        connect(tray, &QSystemTrayIcon::messageClicked, notifier_.get(), &AttentionNotifier::trayMessageClicked);
    connect(notifier_.get(), &AttentionNotifier::activated, this, &CorvaneApp::openAtNotice);
}

void CorvaneApp::openAtNotice(const AttentionNotice& notice, bool onButton)
{
    // The runner is looked up again by its id, because it may have gone since the notice was
    // shown; then even a click on the button opens the plain popover. With the runner present, a
    // startService button leads to the start confirmation and a click elsewhere on the notice to
    // the list of all runners.
    const RunnerSnapshot* runner = nullptr;
    for (const RunnerSnapshot& candidate : viewModel_->runners())
        if (notice.runnerID == candidate.id)
            runner = &candidate;
    using Action = AttentionNotice::Action;
    if (runner && onButton && notice.action == Action::reinstate)
        viewModel_->beginReinstate(*runner);
    else if (runner && onButton && notice.action == Action::startService)
        viewModel_->setScreen(PopoverViewModel::Screen::serviceActionConfirm(*runner, PopoverViewModel::ServiceAction::start));
    else
        viewModel_->setScreen(runner ? PopoverViewModel::Screen::allRunners() : PopoverViewModel::Screen::popover());
    // The screen is chosen before the popover opens, so it does not show another one first.
    if (statusItem_)
        statusItem_->openPopover();
}

void CorvaneApp::addRunnerFolder()
{
    if (statusItem_)
        statusItem_->dismissPopup();
    // With `this` as context the call is dropped if the application object goes before the next
    // turn.
    QTimer::singleShot(0, this, &CorvaneApp::chooseAndAddRunnerFolder);
}

void CorvaneApp::chooseAndAddRunnerFolder()
{
    // No chooser, a cancelled dialog and an empty path all end here without a change.
    const std::optional<std::filesystem::path> folder = chooseFolder_ ? chooseFolder_() : std::nullopt;
    if (folder && !folder->empty())
        addChosenRunnerFolder(*folder);
}

void CorvaneApp::addChosenRunnerFolder(const std::filesystem::path& folder)
{
    // Stored first, so the rebuild that follows can take the folder in.
    settings_->addUserAddedRoot(folder);
    viewModel_->rebuildNow();
}

void CorvaneApp::quit()
{
    // An action under way finishes first: a clean starts again the runner it stopped, and quitting
    // in the middle would leave that runner stopped. The quit screen says so.
    if (viewModel_->actionInProgress()) {
        // Asking to quit again during the same action must not connect twice, or each connection
        // would call quit().
        if (!quitWhenActionEnds_)
            quitWhenActionEnds_ = connect(viewModel_.get(), &PopoverViewModel::actionInProgressChanged, this, [this] {
                if (!viewModel_->actionInProgress()) {
                    // Disconnecting also empties the handle, so a later quit() can wait anew.
                    // quit() then checks for an action once more before it terminates.
                    disconnect(quitWhenActionEnds_);
                    quit();
                }
            });
        return;
    }
    if (terminate_)
        terminate_();
}

void CorvaneApp::openTerminal() const
{
    if (terminal_)
        terminal_->openTerminal();
}

void CorvaneApp::setOpenAtLogin(bool open) const
{
    if (!loginItem_)
        return;
    if (open)
        loginItem_->registerItem();
    else
        loginItem_->unregisterItem();
}

std::unique_ptr<RefreshLoop> CorvaneApp::startPopoverLoop()
{
    if (modes_.isTestRun())
        return nullptr;
    auto loop = std::make_unique<RefreshLoop>(*viewModel_, RefreshLoop::popoverSchedule, sleep_);
    // The same token as the application loop's, so pendingWork() expires only when both have let
    // go of it.
    loop->start(pendingWork_);
    return loop;
}

} // namespace corvane
