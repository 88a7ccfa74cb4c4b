#pragma once

#include "views/widgets/TextView.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace corvane::testing {

// Lets queued renders, deferred deletions and timers that are due run.
void settle();

// The widget of this type and object name below `root`; fails the test when there is none.
template <class Widget = QWidget>
Widget* child(const QWidget& root, const QString& name)
{
    Widget* found = root.findChild<Widget*>(name);
    EXPECT_NE(found, nullptr) << "no " << name.toStdString();
    return found;
}

template <class Widget = QWidget>
bool hasChild(const QWidget& root, const QString& name)
{
    return root.findChild<Widget*>(name) != nullptr;
}

// The text of the text view of this object name, or "<missing>".
std::string textOf(const QWidget& root, const QString& name);

// Presses a key with modifiers on the widget, as the keyboard would.
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

} // namespace corvane::testing

namespace corvane::testing {

// Runs the queued renders of the screens below `root`, and nothing else that waits in the queue.
void renderNow(const QWidget& root);

// Shows the widget as an active window, so its keyboard shortcuts are live.
void showActive(QWidget& widget);

} // namespace corvane::testing
