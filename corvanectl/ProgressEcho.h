#pragma once

#include "Console.h"
#include "common/DisplayText.h"
#include "model/PopoverViewModel.h"

#include <QObject>

namespace corvane::ctl {

// Echoes each progress text of a clean on standard output as the coordinator publishes it, for as
// long as it lives.
class ProgressEcho {
public:
    ProgressEcho(PopoverViewModel& viewModel, Console& console)
        : connection_(QObject::connect(&viewModel, &PopoverViewModel::cleanProgressTextChanged, &viewModel,
                                       [&viewModel, &console] {
                                           if (const auto& text = viewModel.cleanProgressText())
                                               console.out(DisplayText::oneLine(*text) + "\n");
                                       }))
    {
    }
    ~ProgressEcho() { QObject::disconnect(connection_); }
    ProgressEcho(const ProgressEcho&) = delete;
    ProgressEcho& operator=(const ProgressEcho&) = delete;

private:
    QMetaObject::Connection connection_;
};

} // namespace corvane::ctl
