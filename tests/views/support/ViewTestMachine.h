#pragma once

#include "InMemoryMachine.h"
#include "discovery/DiscoveredRunner.h"
#include "model/PopoverViewModel.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::testing {

// One runner of the machine, described the way a person would: what it is doing, how much it
// holds, what GitHub says about it.
struct RunnerSetup {
    enum class State { idle, busy, offline, byHand };

    RunnerSetup(std::string name_, State state_ = State::idle) : name(std::move(name_)), state(state_) {}

    std::string name;
    State state;
    std::string repo = "octo/app"; // owner/repository; empty: an organisation runner (no repository)
    bool withLaunchAgent = true;
    bool crashLooping = false;
    std::optional<DiscoveryIssue> issue;
    bool registeredOnGitHub = true;
    std::optional<std::string> jobTitle; // what GitHub says the busy runner runs
    double busyForSeconds = 5 * 60;
    std::uint64_t jobMemoryBytes = 350'000'000;
    std::vector<double> cpuPercents; // the busy runner's samples, oldest first
    DiskUsageBreakdown disk;          // laid out as files and measured for real
};

// Holds the coordinator's pauses while closed, so an action can be caught in the middle.
class SleepGate : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    void close() { open_ = false; }
    void open()
    {
        open_ = true;
        emit opened();
    }

signals:
    void opened();

private:
    bool open_ = true;
};

// A coordinator over an in-memory machine: runner folders with their files, the processes of
// each runner, a scripted launchctl and gh, the real guards, and a manual clock. `publish` runs
// what the refresh cycle would, through the coordinator's public operations.
class ViewTestMachine : public InMemoryMachine {
public:
    ViewTestMachine();
    ~ViewTestMachine();

    PopoverViewModel& viewModel() { return *viewModel_; }

    // Adds a runner; returns its id.
    std::string add(const RunnerSetup& setup);
    // The runner's processes and GitHub's view of it change to this state at the next publish.
    void setState(const std::string& name, RunnerSetup::State state);
    // Discovery, the launchd and GitHub passes and as many process samples as the longest CPU list.
    void publish();
    // The GitHub sign-in check fails with this error from now on.
    void failGitHubSignIn(std::optional<GitHubError> error);
    // Listing every repository fails with this error from now on.
    void failGitHubListing(GitHubError error);
    // Runs the event loop until the task has finished (bounded).
    void run(QCoro::Task<> task);

    const RunnerSnapshot& snapshot(const std::string& name) const;
    // Adds a runner and publishes; its snapshot, valid until the next publish.
    const RunnerSnapshot& addPublished(const RunnerSetup& setup);

    static std::string rootOf(const std::string& name) { return "/Users/me/actions-runners/" + name; }

    std::shared_ptr<SleepGate> sleeps = std::make_shared<SleepGate>();
    Date clock = dateFromSecondsSince1970(1'750'000'000);
    double stuckThresholdHours = 2;

private:
    struct Runner {
        RunnerSetup setup;
        DiscoveredRunner discovered;
        std::int32_t firstPID;
    };

    void layOutFiles(const RunnerSetup& setup, const std::string& root);
    std::vector<ProcessInfoSnapshot> processesAt(std::size_t sample) const;
    void answerLaunchd(const Runner& runner);
    void answerGitHub();
    void rebuild(std::size_t sample);

    std::vector<Runner> runners_;
    std::optional<GitHubError> listingError_;
    Date startedAt_ = clock;
    std::unique_ptr<PopoverViewModel> viewModel_;
};

} // namespace corvane::testing
