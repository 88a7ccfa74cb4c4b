#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class PopoverViewModel;

// One of the coordinator's refresh loops: a full refresh at once, then, after each pause, the
// refresh its schedule names for that tick. The loop ends with this object or with stop(): a
// pause under way is cut short and nothing is refreshed after it; a refresh already running
// finishes on its own (the coordinator guards itself). Lives on the UI thread.
class RefreshLoop final : public QObject {
    Q_OBJECT
public:
    enum class Refresh { full, light };

    struct Schedule {
        std::chrono::milliseconds pause;
        // Every n-th tick after the first refresh is a full one; 0: only light ones.
        int fullRefreshEvery = 0;

        Refresh refreshForTick(int tick) const;
        bool operator==(const Schedule&) const = default;
    };
    // While the application runs: every 5 seconds, a full refresh once a minute.
    static const Schedule applicationSchedule;
    // While the popover is shown: every 2 seconds.
    static const Schedule popoverSchedule;

    // Suspends the loop for the given time; must not depend on the loop staying alive.
    using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    // An empty `sleep` waits on a single-shot QTimer (monotonic), cut short by stop().
    RefreshLoop(PopoverViewModel& viewModel, Schedule schedule, Sleep sleep = {}, QObject* parent = nullptr);
    ~RefreshLoop() override;

    // Starts the loop (once). `keepWhileRunning` is held until the loop's task has ended, also
    // when that is after this object is gone, so the owner can wait for it before exiting.
    void start(std::shared_ptr<const void> keepWhileRunning = {});
    void stop();
    bool isStarted() const { return started_; }
    const Schedule& schedule() const { return schedule_; }

signals:
    // After each refresh the loop ran, in order; the first is always full.
    void refreshed(corvane::RefreshLoop::Refresh refresh);
    // The loop is ending (stop() or destruction); pauses under way end at once.
    void stopping();

private:
    static QCoro::Task<> run(QPointer<RefreshLoop> self, QPointer<PopoverViewModel> viewModel, Schedule schedule,
                             Sleep sleep, std::shared_ptr<const void> keepWhileRunning);
    static QCoro::Task<> pauseOnTimer(QPointer<RefreshLoop> loop, std::chrono::milliseconds interval);
    bool isRunning() const { return !stopped_; }

    QPointer<PopoverViewModel> viewModel_;
    Schedule schedule_;
    Sleep sleep_;
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace corvane
