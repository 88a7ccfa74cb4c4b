// The launchd pass: the service status of every runner that has a launch agent.
#include "model/PopoverViewModel.h"

#include "commands/RunnerControl.h"
#include "services/CommandRunning.h"

#include <QPointer>
#include <QStringDecoder>

namespace corvane {
namespace {

std::optional<std::string> decodedUTF8(const std::vector<std::uint8_t>& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text.toStdString();
}

// Touches nothing of the coordinator, so it may finish after the coordinator is gone.
QCoro::Task<std::optional<LaunchdStatus>> queryLaunchdStatus(std::shared_ptr<const CoordinatorCollaborators> c,
                                                             std::uint32_t uid, std::string label)
{
    const CommandSpec spec = CommandSpec::fromPlan(RunnerControl::printServiceCommand(uid, label, c->launchctlURL));
    try {
        const CommandResult result = co_await c->commandRunner->run(spec);
        if (result.exitCode != 0)
            co_return std::nullopt;
        const std::optional<std::string> text = decodedUTF8(result.stdout);
        co_return text ? std::optional(LaunchdStatus::parse(*text)) : std::nullopt;
    } catch (const CommandRunnerError&) {
        co_return std::nullopt;
    }
}

} // namespace

QCoro::Task<> PopoverViewModel::refreshLaunchdStatuses()
{
    QPointer<PopoverViewModel> self(this);
    const std::uint32_t uid = collaborators_->processTable->currentUserID();
    // One query after another, never in parallel, over the list as it was when the pass began.
    const RunnerList snapshots = runners_;
    for (const RunnerSnapshot& runner : snapshots) {
        if (!runner.launchAgentLabel)
            continue;
        const std::optional<LaunchdStatus> status = co_await queryLaunchdStatus(collaborators_, uid, *runner.launchAgentLabel);
        if (!self)
            co_return;
        // A failed query keeps the previous status.
        if (status)
            caches_.launchdStatus[runner.id] = *status;
    }
}

} // namespace corvane
