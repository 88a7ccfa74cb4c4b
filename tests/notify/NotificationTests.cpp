/*
 * Exercises desktop notifications over a real D-Bus daemon that each test starts for itself. The
 * sending side and the service side sit in the same thread on two separate connections, so nothing
 * is delivered until a test processes events, through eventually or syncWithService.
 * NotificationBus covers sending and click reporting alone; NotifierTest adds a simulated machine
 * whose state is changed between refreshes to see which notices result. Checks that something did
 * not arrive rely on message order: a later message is awaited first, and whatever was sent before
 * it must then have been handled.
 */
#include "CoordinatorHarness.h"
#include "NotificationServiceStandIn.h"
#include "PrivateSessionBus.h"
#include "attention/AttentionTexts.h"
#include "notify/AttentionNotifier.h"
#include "notify/FreedesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using testing::CoordinatorHarness;
using testing::RunnerSpec;

// Runs the event loop until `done` holds; bounded so a lost message fails instead of hanging.
bool eventually(const std::function<bool()>& done)
{
    // The limit is 60 seconds, with passes of at most 50 ms each. The condition is evaluated once
    // more at the end, so a message handled in the very last pass still counts.
    QDeadlineTimer deadline(60'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A private session bus, a connection of Corvane's own to it, and optionally the stand-in service.
class NotificationBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a daemon the test is skipped, not failed. The skip returns from this function
        // only, so a derived SetUp has to ask IsSkipped() itself.
        if (bus.address().isEmpty())
            GTEST_SKIP() << bus.failure().toStdString();
        // The name "corvane" is registered process-wide; TearDown has to release it, or the next
        // test would be handed this connection to a bus that has ended.
        connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), "corvane"));
        ASSERT_TRUE(connection->isConnected());
    }
    void TearDown() override
    {
        // The desktop object was built from the connection and therefore goes before it.
        // Disconnecting by name comes last, when the fixture's own reference is gone. This also
        // runs after a skipped SetUp, where the pointers are still null and the resets do nothing.
        service.reset();
        desktop.reset();
        connection.reset();
        QDBusConnection::disconnectFromBus("corvane");
    }
    void startService()
    {
        // A failed assertion here leaves only this helper; the calling test records the failure
        // but continues.
        service = std::make_unique<testing::NotificationServiceStandIn>(bus.address());
        ASSERT_TRUE(service->registered());
    }
    // Waits until the service has handled everything sent before: its answer to a later call
    // comes after them on the same connection.
    void syncWithService()
    {
        // The call has to be asynchronous: a blocking one would stop the event loop that the
        // service, in this same thread, needs in order to answer. GetCapabilities is a suitable
        // probe because it leaves the recorded notifications untouched.
        QDBusPendingCall call = connection->asyncCall(QDBusMessage::createMethodCall(
            FreedesktopNotifications::serviceName, FreedesktopNotifications::objectPath,
            FreedesktopNotifications::interfaceName, "GetCapabilities"));
        ASSERT_TRUE(eventually([&] { return call.isFinished(); }));
        // One more pass gives handlers that were queued while the reply came in their turn.
        QCoreApplication::processEvents();
    }
    FreedesktopNotifications& notifications()
    {
        // Created on first use, so each test decides whether the service is already on the bus by
        // then. Later calls return the same object, which keeps signal connections made through it
        // valid.
        if (!desktop)
            desktop = std::make_unique<FreedesktopNotifications>(*connection);
        return *desktop;
    }

    // Declared first and so destroyed last: the daemon outlives the connections to it. It starts
    // with the fixture object, before SetUp runs.
    testing::PrivateSessionBus bus;
    std::unique_ptr<QDBusConnection> connection;
    std::unique_ptr<testing::NotificationServiceStandIn> service;
    std::unique_ptr<FreedesktopNotifications> desktop;
};

RunnerSnapshot runnerNamed(const char* id, const char* name)
{
    return RunnerSnapshot::stub(id, name, LocalRunnerState::idle(), false);
}

// Follows one notice both ways: out to the service as a Notify call, and back as a signal that
// must be matched to the original notice by its id.
TEST_F(NotificationBus, SendsTheNoticeWithItsButtonAndReportsTheClick)
{
    startService();
    ASSERT_TRUE(notifications().isAvailable());
    std::vector<std::pair<AttentionNotice, bool>> clicks;
    QObject::connect(&notifications(), &FreedesktopNotifications::invoked,
                     [&](const AttentionNotice& notice, bool onButton) { clicks.emplace_back(notice, onButton); });

    // The angle brackets in the name show that the summary is passed on as plain text, without
    // escaping.
    const AttentionNotice notice = AttentionTexts::dropped(runnerNamed("7:42", "web-<idle>"));
    notifications().notify(notice);
    ASSERT_TRUE(eventually([&] { return service->received().size() == 1; }));
    // A reference into the service's vector, valid only as long as no further Notify call is
    // recorded; this test sends just the one.
    const testing::ReceivedNotification& sent = service->received()[0];
    EXPECT_EQ(sent.appName, "Corvane");
    EXPECT_EQ(sent.summary, "web-<idle> was removed from GitHub");
    EXPECT_TRUE(sent.body.startsWith("GitHub no longer lists this runner")) << sent.body.toStdString();
    // Keys and labels alternate: "default" with "Show" is the click on the notification itself,
    // "reinstate" with "Reinstate" is the button.
    EXPECT_EQ(sent.actions, (QStringList{"default", "Show", "reinstate", "Reinstate"}));
    // In the notification specification -1 leaves the expiry time to the server.
    EXPECT_EQ(sent.expireTimeout, -1);

    syncWithService(); // the answer with the id has come back
    service->invoke(sent.id, "reinstate");
    ASSERT_TRUE(eventually([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks[0].first, notice);
    EXPECT_TRUE(clicks[0].second);

    // The notification was not closed, so a second click on it is still reported, this time with
    // the flag false because "default" is not a button.
    service->invoke(sent.id, "default");
    ASSERT_TRUE(eventually([&] { return clicks.size() >= 2; }));
    EXPECT_FALSE(clicks[1].second);
}

// Sends two notices and clicks three ids, of which only the last is both known and still open.
TEST_F(NotificationBus, IgnoresClicksOnNotificationsItDidNotSendOrThatWereClosed)
{
    startService();
    std::vector<AttentionNotice> clicked;
    QObject::connect(&notifications(), &FreedesktopNotifications::invoked,
                     [&](const AttentionNotice& notice, bool) { clicked.push_back(notice); });
    const AttentionNotice closed = AttentionTexts::crashLooping(runnerNamed("1:1", "mac-crash"));
    const AttentionNotice open = AttentionTexts::crashLooping(runnerNamed("1:2", "mac-other"));
    notifications().notify(closed);
    notifications().notify(open);
    ASSERT_TRUE(eventually([&] { return service->received().size() == 2; }));
    syncWithService();
    // The service is fresh, so the ids are 1 and 2, and the foreign id used below is 101, which
    // matches neither.
    const uint closedID = service->received()[0].id;
    service->invoke(closedID + 100, "default"); // another application's
    service->CloseNotification(closedID);
    service->invoke(closedID, "default");
    // Signals arrive in the order sent: once the last click is in, the others were handled.
    service->invoke(service->received()[1].id, "default");
    ASSERT_TRUE(eventually([&] { return !clicked.empty(); }));
    // Comparing the whole vector proves the two earlier clicks were dropped, not merely that the
    // last one arrived.
    EXPECT_EQ(clicked, std::vector<AttentionNotice>{open});
}

// startService is not called, and the private bus has no service folders to start one from, so
// nobody owns the notification name.
TEST_F(NotificationBus, IsUnavailableWithoutTheService)
{
    EXPECT_FALSE(notifications().isAvailable());
}

// The coordinator over an in-memory machine with three runners, all well at the first full refresh.
class NotifierTest : public NotificationBus {
protected:
    void SetUp() override
    {
        NotificationBus::SetUp();
        if (IsSkipped())
            return;
        for (const RunnerSpec& spec : {idle, crash, busy})
            h.addRunner(spec);
        // The numbers link the processes: 100, 200 and 300 return as the last argument of the
        // matching listener, and 301 as that of the worker. Only the busy runner has a worker.
        h.answerLaunchd(idle, 100, 1, 0);
        h.answerLaunchd(crash, 200, 1, 0);
        h.answerLaunchd(busy, 300, 1, 0);
        h.processes->setProcesses({CoordinatorHarness::listener(idle.name, 101, 100),
                                   CoordinatorHarness::listener(crash.name, 201, 200),
                                   CoordinatorHarness::listener(busy.name, 301, 300), h.worker(busy.name, 302, 301)});
        h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(idle), CoordinatorHarness::gitHubRunner(crash),
                                    CoordinatorHarness::gitHubRunner(busy, {"self-hosted"}, true)});
    }
    // The machine turns bad: GitHub drops web-idle, mac-crash starts crash looping, and the
    // busy job runs past the two-hour threshold.
    void turnBad()
    {
        // web-idle is missing from this list, yet its listener stays among the processes below, so
        // only GitHub's side of it changes.
        h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(crash),
                                    CoordinatorHarness::gitHubRunner(busy, {"self-hosted"}, true)});
        h.answerLaunchd(crash, std::nullopt, 4, 1);
        // mac-crash loses its listener, while the busy runner keeps worker 302, so the same job is
        // still running when the clock moves on by 7200 seconds.
        h.processes->setProcesses({CoordinatorHarness::listener(idle.name, 101, 100),
                                   CoordinatorHarness::listener(busy.name, 301, 300), h.worker(busy.name, 302, 301)});
        h.advance(2 * 3600);
    }
    std::unique_ptr<AttentionNotifier> notifier(AttentionNotifier::TrayMessage tray, bool withDesktop = true)
    {
        // The setting is read through the fixture whenever the notifier asks, so a test can flip
        // `enabled` after construction. The desktop object is lent as a plain pointer; the fixture
        // owns it, and the tests' local notifier is gone before TearDown releases it.
        return std::make_unique<AttentionNotifier>(
            h.viewModel(), [this] { return enabled; }, withDesktop ? &notifications() : nullptr, std::move(tray));
    }

    RunnerSpec idle{"web-idle", 1};
    RunnerSpec crash{"mac-crash", 2};
    RunnerSpec busy{"build-busy", 3};
    CoordinatorHarness h;
    bool enabled = true;
};

TEST_F(NotifierTest, EachEventReachesTheServiceOnce)
{
    startService();
    auto watching = notifier({});
    // The first refresh sees the healthy machine and gives the notifier a state to compare later
    // ones with.
    h.fullRefresh();
    turnBad();
    h.fullRefresh();
    // A repeated refresh with unchanged trouble must add nothing; another follows once the three
    // notices are in.
    h.fullRefresh();
    ASSERT_TRUE(eventually([&] { return service->received().size() >= 3; }));
    h.fullRefresh();
    // Any duplicate would have been sent before this call, so it is counted below.
    syncWithService();
    std::vector<QString> summaries;
    for (const auto& sent : service->received())
        summaries.push_back(sent.summary);
    // Sorted because the order of the three notices is not part of what is tested.
    std::sort(summaries.begin(), summaries.end());
    EXPECT_EQ(summaries, (std::vector<QString>{"build-busy looks stuck", "mac-crash keeps crashing",
                                               "web-idle was removed from GitHub"}));
}

TEST_F(NotifierTest, NothingIsSentWhileTurnedOffNorAfterwardsForWhatAlreadyHappened)
{
    startService();
    auto watching = notifier({});
    enabled = false;
    h.fullRefresh();
    turnBad();
    // The trouble is seen for the first time here, while notices are off, and so counts as old
    // when they are turned on.
    h.fullRefresh();
    enabled = true;
    h.fullRefresh();
    // Without this wait the list could be empty merely because a message was still on its way.
    syncWithService();
    EXPECT_TRUE(service->received().empty());
}

TEST_F(NotifierTest, FallsBackToTheTrayMessageWithoutTheServiceAndReportsItsClick)
{
    // Declared before the notifier, whose callback writes into it, so that it outlives the
    // notifier.
    std::vector<std::pair<QString, QString>> trayMessages;
    auto watching = notifier([&](const QString& summary, const QString& body) { trayMessages.emplace_back(summary, body); });
    std::optional<AttentionNotice> clicked;
    QObject::connect(watching.get(), &AttentionNotifier::activated,
                     [&](const AttentionNotice& notice, bool) { clicked = notice; });
    h.fullRefresh();
    turnBad();
    h.fullRefresh();
    // The tray is an ordinary callback and no bus is involved, so the messages are complete when
    // the refresh returns.
    ASSERT_EQ(trayMessages.size(), 3u);
    // The click carries no id; it is taken to mean the message shown last, as the comparison with
    // back() checks.
    watching->trayMessageClicked();
    ASSERT_TRUE(clicked);
    EXPECT_EQ(QString::fromStdString(clicked->summary), trayMessages.back().first);
    EXPECT_EQ(clicked->runnerID.has_value(), true);
}

} // namespace
} // namespace corvane
