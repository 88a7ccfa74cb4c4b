/*
 * Drives Qt widgets from tests by sending input and then pumping the event loop, so the next check
 * sees the result. Key presses, clicks, activation and finished actions end in settle(), while
 * renderNow() delivers just selected kinds of posted events.
 */
#include "ViewTestSupport.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTest>

namespace corvane::testing {

void settle()
{
    // Handling one event can post another, so one round may not be enough; deferred deletions are
    // sent explicitly because processEvents() alone can leave them pending.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

std::string textOf(const QWidget& root, const QString& name)
{
    if (auto* text = root.findChild<ui::TextView*>(name))
        return text->text().toStdString();
    if (auto* button = root.findChild<QAbstractButton*>(name))
        return button->text().toStdString();
    return "<missing>";
}

void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(widget, key, modifiers);
    settle();
}

} // namespace corvane::testing

#include "views/RenderScheduling.h"

namespace corvane::testing {

void renderNow(const QWidget& root)
{
    // Queued slot calls arrive as MetaCall events; naming the receiver leaves those of other
    // objects queued.
    for (ui::RenderScheduler* scheduler : root.findChildren<ui::RenderScheduler*>())
        QCoreApplication::sendPostedEvents(scheduler, QEvent::MetaCall);
    // Comes after the renders, which may themselves post layout requests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void showActive(QWidget& widget)
{
    widget.show();
    widget.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&widget, 5000));
    settle();
}

} // namespace corvane::testing

#include "PopoverFixture.h"

#include <QAbstractButton>

namespace corvane::testing {

void PopoverFixture::click(const QString& name)
{
    auto* button = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << "no button " << name.toStdString();
    ASSERT_TRUE(button->isEnabled()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

void PopoverFixture::finishAction()
{
    // The result goes unused because the assertion below reads the state again after settling.
    [[maybe_unused]] const bool finished = QTest::qWaitFor([this] { return !vm().actionInProgress(); }, 30000);
    settle();
    ASSERT_FALSE(vm().actionInProgress());
}

} // namespace corvane::testing
