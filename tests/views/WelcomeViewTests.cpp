/*
 * Checks the welcome view through its static subtitle text and through real clicks on a shown
 * view, with two callbacks recording what reaches the caller.
 */
#include "ViewTestSupport.h"
#include "views/WelcomeView.h"
#include "views/widgets/Toggles.h"

#include <QTest>

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(WelcomeView, CountsTheRunnersFound)
{
    EXPECT_EQ(WelcomeView::subtitle(0).toStdString(), "Ready to watch your runners");
    EXPECT_EQ(WelcomeView::subtitle(1).toStdString(), "Found 1 runner on this Mac");
    EXPECT_EQ(WelcomeView::subtitle(3).toStdString(), "Found 3 runners on this Mac");
}

TEST(WelcomeView, TheLoginSwitchStartsOffAndReportsOnlyTheUsersChangesInOrder)
{
    std::vector<bool> changes;
    int continued = 0;
    WelcomeView view(2, [&](bool on) { changes.push_back(on); }, [&] { ++continued; });
    view.show();
    testing::settle();
    EXPECT_FALSE(view.openAtLogin());
    // Showing the view must not call the change callback; a call here would look like a choice the
    // user made.
    EXPECT_TRUE(changes.empty());

    // Two clicks turn the switch on and then off, so the recorded values must come in that order,
    // not just be two.
    QTest::mouseClick(view.openAtLoginSwitch(), Qt::LeftButton);
    QTest::mouseClick(view.openAtLoginSwitch(), Qt::LeftButton);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    QTest::mouseClick(testing::child<QAbstractButton>(view, "welcome.continue"), Qt::LeftButton);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(testing::textOf(view, "welcome.subtitle"), "Found 2 runners on this Mac");
}

} // namespace
} // namespace corvane
