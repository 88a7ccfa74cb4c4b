/*
 * Builds a CorvaneApp whose platform services are replaced by recorders, a manual clock and the
 * in-memory machine. start() assembles the services and creates the application, whose requests
 * then land in the shared record for the tests to read. The services hold the record and the clock
 * by shared pointer, so work that outlives the application can still use them. stop() has to
 * destroy the application first and move the clock afterwards, so that paused loops wake up and
 * finish.
 */
#include "AppHarness.h"

#include "config/RunnerConfig.h"
#include "model/PopoverViewModel.h"
#include "shell/AppCollaborators.h"
#include "shell/TerminalLauncher.h"

#include <QTest>

#include <algorithm>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

class RecordingLoginItem final : public LoginItem {
public:
    explicit RecordingLoginItem(std::shared_ptr<PlatformRecord> record) : record_(std::move(record)) {}
    void registerItem() override { record_->loginItemCalls.push_back("register"); }
    void unregisterItem() override { record_->loginItemCalls.push_back("unregister"); }

private:
    std::shared_ptr<PlatformRecord> record_;
};

class RecordingUpdateFramework final : public UpdateFramework {
public:
    explicit RecordingUpdateFramework(std::shared_ptr<PlatformRecord> record) : record_(std::move(record)) {}
    void start(UpdateDelegate&) override { record_->updateFrameworkStarted = true; }

private:
    std::shared_ptr<PlatformRecord> record_;
};

// Splits at the first '=' only, so "A=b=c" gives A the value "b=c"; an entry without '=' gets an
// empty value.
QProcessEnvironment environmentOf(const QStringList& entries)
{
    QProcessEnvironment environment;
    for (const QString& entry : entries)
        environment.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    return environment;
}

} // namespace

// The settings path is taken from settingsFolder, which therefore has to stay declared before
// settings in the class.
AppHarness::AppHarness()
    : InMemoryMachine(appUserID)
    , settings(std::make_shared<SettingsStore>(QString::fromStdString((settingsFolder.path() / "Corvane.conf").string())))
{
    files->addFolder(launchAgentsOf(appHome));
}

AppHarness::~AppHarness()
{
    // Lets the background work finish while the machine and the clock still exist; the result is
    // dropped here.
    stop();
}

bool AppHarness::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the
    // application itself.
    if (!app_)
        return true;
    // Taken while the application exists, and weak so that watching the work does not keep it
    // alive. It expires when the last holder lets go.
    const std::weak_ptr<const void> pending = app_->pendingWork();
    app_.reset();
    clock->advance(std::chrono::hours(24));
    return QTest::qWaitFor([&pending] { return pending.expired(); }, 10000);
}

CorvaneApp::PlatformServices AppHarness::platformServices()
{
    CorvaneApp::PlatformServices services;
    services.settings = settings;
    // Captures the harness itself, unlike the services around it, so it may only be called while
    // the harness lives.
    services.collaborators = [this](std::shared_ptr<const SettingsStore> store) {
        CoordinatorCollaborators c = collaborators(appHome);
        readProvidersFromSettings(c, std::move(store));
        // Puts the coordinator on the same clock as the pauses, so a test can compare its times
        // exactly.
        c.nowProvider = [clock = clock] { return clock->now; };
        return c;
    };
    services.updateFramework = [record = record] { return std::make_unique<RecordingUpdateFramework>(record); };
    services.loginItem = std::make_shared<RecordingLoginItem>(record);
    // A desktop whose only terminal is xterm.
    services.terminal = std::make_shared<const TerminalLauncher>(
        environmentOf({"HOME=" + QString::fromStdString(appHome)}),
        [](const QString& name) { return name == "xterm" ? QStringLiteral("/usr/bin/xterm") : QString(); },
        [record = record](const TerminalCommand& command, const QString&) {
            // Nothing is launched: the program's name is noted and success reported.
            record->terminalsOpened.push_back(command.program);
            return true;
        });
    // The answer is read when the chooser is called, so a test may still change it after start().
    services.chooseFolder = [record = record] {
        ++record->chooserCalls;
        return record->chosenFolder;
    };
    services.terminate = [record = record] { ++record->terminations; };
    services.sleep = [clock = clock](std::chrono::milliseconds interval) { return ManualClock::pause(clock, interval); };
    return services;
}

// The returned reference is good until stop() or another start() replaces the application.
CorvaneApp& AppHarness::start(const QStringList& arguments, const QStringList& environment)
{
    app_ = std::make_unique<CorvaneApp>(LaunchModes::from(arguments, environmentOf(environment)), platformServices());
    return *app_;
}

// The checkout lies in "_work/app/app" to match the repository "app" in the configured URL. Its
// single 8192-byte file is what disk usage tests count on.
std::string AppHarness::addRunnerFolder(const std::string& name)
{
    const std::string root = appHome + "/runners/" + name;
    const RunnerConfig config{1, name, 1, std::nullopt, "https://github.com/octo/app", "_work"};
    files->addFolder(root + "/bin").addFile(root + "/.runner", 4096, config.encode());
    files->addFile(root + "/_work/app/app/main.c", 8192).addFolder(root + "/_diag");
    return root;
}

// Needs a started application, since it reads the view model through app_.
std::vector<std::string> AppHarness::runnerNames() const
{
    std::vector<std::string> names;
    for (const RunnerSnapshot& runner : app_->viewModel().runners())
        names.push_back(runner.name);
    return names;
}

int AppHarness::gitHubChecks() const
{
    return static_cast<int>(std::count_if(gitHub->calls().begin(), gitHub->calls().end(),
                                          [](const ScriptedGitHubClient::Call& call) { return call.operation == "authStatus"; }));
}

} // namespace corvane::testing
