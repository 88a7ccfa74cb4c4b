#pragma once

#include "state/RunnerSnapshot.h"

#include <QString>

#include <initializer_list>

class QWidget;

namespace corvane::ui {

class TextView;

// A runner's name as the popover shows it: on one line, whatever the name holds (line breaks and
// other controls are shown escaped, so a name cannot forge a line of a screen).
QString displayName(const RunnerSnapshot& runner);

// A runner's name in semibold `pointSize`, on one line truncated at the end, carrying the runner
// tooltip: the name as its text, `tooltipPrefix` and the runner's id as its identifier.
TextView* runnerName(const RunnerSnapshot& runner, int pointSize, const QString& tooltipPrefix, bool allowTap);

// Lines stacked top to bottom, `spacing` apart, without margins: a name over its detail line.
QWidget* lineStack(std::initializer_list<QWidget*> lines, int spacing);

} // namespace corvane::ui
