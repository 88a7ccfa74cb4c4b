#pragma once

#include "InMemoryMachine.h"
#include "ManualClock.h"
#include "TemporaryFolder.h"
#include "app/CorvaneApp.h"
#include "shell/LoginItem.h"
#include "shell/SettingsStore.h"
#include "shell/UpdateFramework.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

inline constexpr std::uint32_t appUserID = 501;
inline const std::string appHome = "/home/me";
// How long a test waits for the event loop to deliver what it waits for: a bound for a hang on a
// loaded machine, not a speed goal.
inline constexpr int waitLimitMs = 10000;

// What the application asked of the platform: the folder chooser, the termination, the login
// item, the terminal and the update framework.
struct PlatformRecord {
    int chooserCalls = 0;
    std::optional<std::filesystem::path> chosenFolder;
    int terminations = 0;
    std::vector<std::string> loginItemCalls;
    std::vector<QString> terminalsOpened; // the programs started, each detached
    bool updateFrameworkStarted = false;
};

// A CorvaneApp over an in-memory machine (files, processes, scripted launchctl and gh), settings
// in a temporary INI file, and a manual clock for the coordinator and every pause.
class AppHarness : public InMemoryMachine {
public:
    AppHarness();
    ~AppHarness();

    // Starts the application with these launch arguments and environment entries (NAME=value).
    CorvaneApp& start(const QStringList& arguments = {"Corvane"}, const QStringList& environment = {});
    CorvaneApp& app() { return *app_; }
    // Ends the application, then every pause, and waits (bounded) until no loop's task is left.
    // True when none is.
    bool stop();

    // A runner folder with ".runner" and no launch agent, under ~/runners; its root.
    std::string addRunnerFolder(const std::string& name);
    // The names of the published snapshots.
    std::vector<std::string> runnerNames() const;
    // The number of GitHub sign-in checks: one per full refresh that ran.
    int gitHubChecks() const;

    std::shared_ptr<PlatformRecord> record = std::make_shared<PlatformRecord>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TemporaryFolder settingsFolder;
    // The store the application is started with; tests may write to it before.
    std::shared_ptr<SettingsStore> settings;

private:
    CorvaneApp::PlatformServices platformServices();

    std::unique_ptr<CorvaneApp> app_;
};

} // namespace corvane::testing
