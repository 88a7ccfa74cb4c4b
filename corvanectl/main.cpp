// corvanectl: Corvane's command-line front end, over the same coordinator, collaborators and
// settings as the tray application.
#include "CommandLine.h"
#include "Console.h"
#include "Session.h"
#include "model/PopoverViewModel.h"
#include "platform/PlatformPaths.h"
#include "shell/AppCollaborators.h"
#include "shell/SettingsStore.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <memory>

int main(int argc, char* argv[])
{
    using namespace corvane;
    // Must exist before arguments() is read and before the event loop runs below.
    QCoreApplication application(argc, argv);
    ctl::StandardConsole console;

    const ctl::ParsedCommandLine parsed = ctl::parseCommandLine(QCoreApplication::arguments().mid(1));
    if (auto* help = std::get_if<ctl::HelpRequest>(&parsed)) {
        console.out(help->text);
        return ctl::ExitStatus::success;
    }
    if (auto* error = std::get_if<ctl::UsageError>(&parsed)) {
        console.err(error->message + "\n");
        return ctl::ExitStatus::refused;
    }

    const auto& invocation = std::get<ctl::Invocation>(parsed);
    // Shared between the collaborators and the session's add-folder callback, so both work on one
    // store.
    auto settings = std::make_shared<SettingsStore>();
    CoordinatorCollaborators collaborators = applicationCollaborators(PlatformPaths(), settings);
    // These options have to be set before the collaborators are moved into the view model.
    collaborators.reuseStoredDiskUsage = !ctl::wantsFreshDiskUsage(invocation);
    collaborators.minimumCpuSamplingInterval = ctl::Session::minimumCpuSamplingInterval;
    // Copied before the move below, which gives the collaborators away; the session needs the
    // reader too.
    auto fileReader = collaborators.fileReader;
    PopoverViewModel viewModel(std::move(collaborators));
    ctl::Session session({viewModel, console, fileReader,
                          [settings](const std::filesystem::path& folder) { settings->addUserAddedRoot(folder); }});
    // Runs an event loop until the task ends, so the session and the view model, both locals here,
    // outlive it.
    return QCoro::waitFor(session.run(invocation));
}
