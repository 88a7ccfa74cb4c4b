#pragma once

#include "StatusItem.h"

class QWidget;

namespace corvane {

class CorvaneApp;

// The views the application shows: the menu-bar label, and the popover's content over the
// application's coordinator, settings and shell actions.
StatusItem::Label menuBarLabel(const MenuBarStatus& status);
QWidget* makePopoverContent(CorvaneApp& app, QWidget* parent);

} // namespace corvane
