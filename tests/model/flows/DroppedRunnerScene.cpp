/*
 * Puts one runner's folder into the in-memory machine and describes it as a snapshot and as a
 * dropped runner, so the values a test hands to a flow agree with the files.
 */
#include "DroppedRunnerScene.h"

namespace corvane::testing {

// root is set by adding the runner, which needs spec and machine to exist already; their order in
// the struct ensures that.
DroppedRunnerScene::DroppedRunnerScene(RunnerSpec spec_) : spec(std::move(spec_)), root(machine.addRunner(spec))
{
    machine.files->addFile(root + "/_work/app/a.bin", 2'000'000);
}

RunnerSnapshot DroppedRunnerScene::snapshot() const
{
    RunnerSnapshot runner;
    runner.id = runner.name = spec.name;
    runner.repoSlug = FlowCollaborators::slugOf(spec.repo);
    runner.rootURL = root;
    runner.workFolderName = spec.workFolder;
    runner.identity = machine.files->fileIdentity(root);
    if (spec.withLaunchAgent)
        runner.launchAgentLabel = FlowCollaborators::labelOf(spec);
    DiskUsageBreakdown usage;
    // Must match the size of a.bin written by the constructor.
    usage.checkoutsBytes = 2'000'000;
    runner.diskUsage = usage;
    runner.isRegisteredOnGitHub = false;
    return runner;
}

flows::DroppedRunner DroppedRunnerScene::dropped() const
{
    return flows::DroppedRunner{snapshot(), spec.agentID, GitHubRunnerState::unregistered()};
}

void DroppedRunnerScene::answerForTheRunner(GitHubResult<std::optional<GitHubRunner>> answer)
{
    machine.gitHub->setRunner(FlowCollaborators::slugOf(spec.repo), spec.agentID, std::move(answer));
}

} // namespace corvane::testing
