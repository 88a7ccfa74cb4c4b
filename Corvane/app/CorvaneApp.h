#pragma once

#include "app/FolderChooser.h"
#include "app/StatusItem.h"
#include "model/CoordinatorCollaborators.h"
#include "shell/LaunchModes.h"
#include "shell/RefreshLoop.h"

#include <QObject>
#include <QProcessEnvironment>

#include <filesystem>
#include <functional>
#include <memory>

namespace corvane {

class AppUpdater;
class AttentionNotifier;
struct AttentionNotice;
class LoginItem;
class PopoverViewModel;
class SettingsStore;
class TerminalLauncher;
class UpdateFramework;

// The application object. Start-up, in this order: the launch modes, the one settings store, the
// coordinator with its collaborators, and, in a normal run only, the updater and the application
// refresh loop; then the menu-bar item (showMenuBarItem). It supplies the popover's shell actions
// (adding a runner folder, quitting, opening a terminal, the login item) and its refresh loop.
// Everything lives on the UI thread until the application ends.
class CorvaneApp final : public QObject {
    Q_OBJECT
public:
    // What start-up takes from the platform; tests hand in fakes.
    struct PlatformServices {
        std::shared_ptr<SettingsStore> settings;
        std::function<CoordinatorCollaborators(std::shared_ptr<const SettingsStore>)> collaborators;
        std::function<std::unique_ptr<UpdateFramework>()> updateFramework;
        std::shared_ptr<LoginItem> loginItem;
        std::shared_ptr<const TerminalLauncher> terminal;
        FolderChooser chooseFolder;
        // The platform's normal termination (the standard Quit command).
        std::function<void()> terminate;
        // The pauses of the refresh loops and of the updater's wait; empty: single-shot QTimers.
        RefreshLoop::Sleep sleep;
    };
    // This machine's services, with the overrides `environment` holds (CORVANE_LAUNCHCTL, CORVANE_GH).
    static PlatformServices platformServices(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

    CorvaneApp(LaunchModes modes, PlatformServices services, QObject* parent = nullptr);
    ~CorvaneApp() override;

    const LaunchModes& modes() const { return modes_; }
    SettingsStore& settings() const { return *settings_; }
    PopoverViewModel& viewModel() const { return *viewModel_; }
    // Null in a test run.
    AppUpdater* updater() const { return updater_.get(); }
    RefreshLoop* applicationLoop() const { return applicationLoop_.get(); }
    // Null until showMenuBarItem().
    StatusItem* statusItem() const { return statusItem_.get(); }

    // Shows the tray icon with the popover, or the popover in a window where there is no tray.
    void showMenuBarItem(StatusItem::Presentation presentation, StatusItem::LabelRenderer renderLabel,
                         PopoverWindow::ContentFactory makeContent);

    // Null until showMenuBarItem(), and in a test run.
    AttentionNotifier* notifier() const { return notifier_.get(); }
    // A notification was clicked: opens the popover at its runner (the all-runners list), or on
    // its button at the confirmation of what the button offers; never acts by itself.
    void openAtNotice(const AttentionNotice& notice, bool onButton);

    // --- The shell actions
    // The popover's "add folder": closes a popup, then asks for a folder on the next turn of the
    // event loop (the button that asked belongs to the popup).
    void addRunnerFolder();
    // Stores the folder and rebuilds at once, with disk measurement, so it shows without waiting.
    void addChosenRunnerFolder(const std::filesystem::path& folder);
    // The quit confirmation's Confirm. While a user action runs it only asks to quit: the
    // application ends once the action has finished, so no runner is left stopped.
    void quit();
    void openTerminal() const;
    void setOpenAtLogin(bool open) const;

    // The popover refresh loop for content just shown; none in a test run. It ends when the
    // returned object goes (the content closed).
    std::unique_ptr<RefreshLoop> startPopoverLoop();

    // Alive while any refresh loop's task runs; expires once this object is gone and every loop
    // has ended, which the entry point waits for before it exits.
    std::weak_ptr<const void> pendingWork() const { return pendingWork_; }

signals:
    // The application loop's first full refresh is done (never in a test run).
    void firstFullRefreshFinished();

private:
    void chooseAndAddRunnerFolder();
    void startNotifier();

    LaunchModes modes_;
    std::shared_ptr<SettingsStore> settings_;
    std::unique_ptr<PopoverViewModel> viewModel_;
    std::unique_ptr<AppUpdater> updater_;
    std::shared_ptr<LoginItem> loginItem_;
    std::shared_ptr<const TerminalLauncher> terminal_;
    FolderChooser chooseFolder_;
    std::function<void()> terminate_;
    RefreshLoop::Sleep sleep_;
    std::shared_ptr<const void> pendingWork_;
    std::unique_ptr<RefreshLoop> applicationLoop_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<AttentionNotifier> notifier_;
    QMetaObject::Connection quitWhenActionEnds_;
};

} // namespace corvane
