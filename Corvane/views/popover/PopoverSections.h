#pragma once

#include "views/PopoverActions.h"

#include <QColor>
#include <QString>

#include <cstddef>
#include <string>

class QWidget;

namespace corvane {
class PopoverViewModel;
}

namespace corvane::PopoverSections {

// The blocks of the main popover, top to bottom (the busy section is a class of its own). Each
// reads the coordinator once when it is built; the main popover builds them again on every change.

QWidget* resultBanner(PopoverViewModel& viewModel);
QWidget* gitHubBanner(PopoverViewModel& viewModel, const PopoverActions& actions);
QWidget* droppedRunnersSection(PopoverViewModel& viewModel);
QWidget* reclaimSection(PopoverViewModel& viewModel);
QWidget* calculatingPlaceholder();
QWidget* emptyState(PopoverViewModel& viewModel, const PopoverActions& actions);
QWidget* footer(PopoverViewModel& viewModel);

// "s" for every count except 1.
QString plural(std::size_t count);
// The pasteboard message after copying a setup command.
QString copiedMessage(const std::string& command);

} // namespace corvane::PopoverSections
