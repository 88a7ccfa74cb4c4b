/*
 * Builds a fake machine with four runners, runs one command line against it and reports which
 * commands that run launched. The constructor prepares files, launchd answers, processes and the
 * GitHub list, then restarts the coordinator. run() notes how many commands came before it, and
 * actionCommands() starts from that mark.
 */
#include "SessionHarness.h"

#include "CommandLine.h"

#include <gtest/gtest.h>

namespace corvane::ctl::test {

using corvane::testing::CoordinatorHarness;

SessionHarness::SessionHarness()
{
    for (const auto& spec : {idle, busy, off, dropped})
        h.addRunner(spec);
    h.files->addFile(CoordinatorHarness::rootOf(idle.name) + "/_work/app/src.bin", 150'000'000);
    h.answerLaunchd(idle, 100, 1, 0);
    // The numbers tie a runner's parts together: 200 here is the last argument of listener 201,
    // whose number worker 202 carries in turn.
    h.answerLaunchd(busy, 200, 1, 0);
    h.answerLaunchd(off, std::nullopt, 1, 0);
    h.answerLaunchd(dropped, std::nullopt, 1, 0);
    h.processes->setProcesses({CoordinatorHarness::listener(idle.name, 101, 100),
                               CoordinatorHarness::listener(busy.name, 201, 200), h.worker(busy.name, 202, 201)});
    // dropped-1 is left out of the list, which makes it unregistered.
    h.listOnGitHub("octo/app", {CoordinatorHarness::gitHubRunner(idle), CoordinatorHarness::gitHubRunner(busy, {}, true),
                                CoordinatorHarness::gitHubRunner(off)});
    h.sleepAdvancesClock = true;
    h.restart([](CoordinatorCollaborators& c) { c.minimumCpuSamplingInterval = Session::minimumCpuSamplingInterval; });
}

int SessionHarness::run(const QStringList& arguments)
{
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!std::holds_alternative<Invocation>(parsed)) {
        ADD_FAILURE() << "not a command: " << arguments.join(' ').toStdString();
        return -1;
    }
    commandsBefore_ = h.commands->received().size();
    Session session({h.viewModel(), console, h.files,
                     [this](const std::filesystem::path& folder) { h.addedRoots.push_back(folder); }});
    return corvane::testing::awaitTask(session.run(std::get<Invocation>(parsed)));
}

std::vector<std::vector<std::string>> SessionHarness::actionCommands() const
{
    std::vector<std::vector<std::string>> commands;
    const auto all = h.commands->receivedArguments();
    // Testing empty() first keeps front() off an empty list, which counts as an action.
    for (auto it = all.begin() + static_cast<std::ptrdiff_t>(commandsBefore_); it != all.end(); ++it)
        if (it->empty() || it->front() != "print")
            commands.push_back(*it);
    return commands;
}

} // namespace corvane::ctl::test
