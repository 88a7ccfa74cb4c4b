/*
 * Turns a StatusView into the ordered JSON report. statusJson() writes the connection, the totals
 * and the id lists, then has runnerJson() write each runner; that one takes the view too, because
 * stuck state, severity and status text depend on its time and threshold. Small converters map
 * enums, errors and optionals to JSON, and an absent optional becomes null instead of a missing
 * key. Insertion order is output order, so moving an assignment changes the report.
 */
#include "StatusJson.h"

#include "TimeText.h"
#include "state/RunnerStatusText.h"

#include <cmath>

namespace corvane::ctl {

namespace {

using Json = nlohmann::ordered_json;

// The converter runs only when there is a value, so it never has to handle an empty optional. Both
// branches are spelled as Json to give the conditional one type.
template <class T, class Convert>
Json orNull(const std::optional<T>& value, Convert convert)
{
    return value ? Json(convert(*value)) : Json(nullptr);
}

Json orNull(const std::optional<std::string>& value)
{
    return value ? Json(*value) : Json(nullptr);
}

// JSON has no NaN or infinity; a value that is not finite is no value.
Json number(std::optional<double> value)
{
    // Presence is tested before the value is read. A present 0.0 stays a number, so a reader can
    // tell an idle figure from a missing one.
    return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

const char* statusName(GitHubStatusView::Status status)
{
    switch (status) {
    case GitHubStatusView::Status::ok:
        return "ok";
    case GitHubStatusView::Status::unknown:
        return "unknown";
    case GitHubStatusView::Status::notChecked:
        return "notChecked";
    }
    // Reached only for a value outside the enumerators. The switch has no default label, which
    // lets a compiler warn when a new enumerator is not handled.
    return "notChecked";
}

Json errorJson(const GitHubError& error)
{
    struct Visitor {
        Json operator()(const GitHubError::NeedsAdmin& e) const { return {{"kind", "needsAdmin"}, {"repo", e.repo}}; }
        Json operator()(const GitHubError::RateLimited&) const { return {{"kind", "rateLimited"}}; }
        Json operator()(const GitHubError::Other& e) const { return {{"kind", "other"}, {"message", e.message}}; }
        Json operator()(const GitHubError::GhNotInstalled&) const { return {{"kind", "ghNotInstalled"}}; }
        Json operator()(const GitHubError::SignedOut& e) const { return {{"kind", "signedOut"}, {"host", e.host}}; }
        Json operator()(const GitHubError::NetworkError&) const { return {{"kind", "networkError"}}; }
    };
    // The visitor has one overload per kind, so a kind added to the variant without an overload
    // here does not compile. Only some kinds carry a second key (repo, message or host), so
    // readers should look at "kind" first.
    return std::visit(Visitor{}, error.kind);
}

Json gitHubJson(const GitHubStatusView& gitHub)
{
    Json json;
    json["status"] = statusName(gitHub.status);
    json["checkedAt"] = orNull(gitHub.checkedAt, rfc3339);
    json["error"] = orNull(gitHub.error, errorJson);
    json["footerText"] = gitHub.footerText;
    json["bannerTitle"] = orNull(gitHub.bannerTitle);
    json["bannerActionTitle"] = orNull(gitHub.bannerActionTitle);
    json["setupCommand"] = orNull(gitHub.setupCommand);
    return json;
}

Json idList(const std::vector<RunnerSnapshot>& runners)
{
    // Starts as an array and not as a default Json, which is null: with no runners the result has
    // to be [].
    Json ids = Json::array();
    for (const RunnerSnapshot& runner : runners)
        ids.push_back(runner.id);
    return ids;
}

const char* localStateName(const LocalRunnerState& state)
{
    // Busy is tested first and wins; a state that is neither busy nor idle is reported as offline.
    if (state.isBusy())
        return "busy";
    return state.isIdle() ? "idle" : "offline";
}

const char* issueName(DiscoveryIssue issue)
{
    switch (issue) {
    case DiscoveryIssue::folderMissing:
        return "folderMissing";
    case DiscoveryIssue::notConfigured:
        return "notConfigured";
    case DiscoveryIssue::notManageable:
        return "notManageable";
    case DiscoveryIssue::needsAccess:
        return "needsAccess";
    }
    return "notManageable";
}

Json diskUsageJson(const DiskUsageBreakdown& usage, std::optional<Date> measuredAt)
{
    // A braced list whose elements are all pairs beginning with a string becomes a JSON object, so
    // each entry keeps its key first. The measuring time is stored apart from the sizes and can be
    // null while they are present.
    return {
        {"checkoutsBytes", usage.checkoutsBytes},
        {"toolCacheBytes", usage.toolCacheBytes},
        {"actionsBytes", usage.actionsBytes},
        {"tempBytes", usage.tempBytes},
        {"oldLogsBytes", usage.oldLogsBytes},
        {"keptLogsBytes", usage.keptLogsBytes},
        {"binariesBytes", usage.binariesBytes},
        {"otherBytes", usage.otherBytes},
        {"totalReclaimableBytes", usage.totalReclaimableBytes()},
        {"totalBytes", usage.totalBytes()},
        {"measuredAt", orNull(measuredAt, rfc3339)},
    };
}

// The span every CPU figure of the report is a rate over.
Json cpuSamplingJson(const CpuSamplingSpan& span)
{
    return {{"from", rfc3339(span.from)}, {"to", rfc3339(span.to)}, {"seconds", secondsBetween(span.from, span.to)}};
}

Json identityJson(const FileIdentity& identity)
{
    return {{"deviceID", identity.deviceID}, {"fileID", identity.fileID}};
}

Json cpuHistoryJson(const std::vector<double>& history)
{
    // A reading that is not finite becomes null in its place and is not skipped, so the later
    // readings keep their positions.
    Json values = Json::array();
    for (double value : history)
        values.push_back(number(value));
    return values;
}

} // namespace

Json runnerJson(const RunnerSnapshot& runner, const StatusView& view)
{
    Json json;
    json["id"] = runner.id;
    json["name"] = runner.name;
    json["repo"] = orNull(runner.repoSlug, [](const RepoSlug& slug) { return slug.fullName(); });
    json["rootPath"] = runner.rootURL.string();
    json["localState"] = localStateName(runner.localState);
    json["busySince"] = orNull(runner.localState.busySince(), rfc3339);
    json["offlineSince"] = orNull(runner.offlineSince, rfc3339);
    json["issue"] = orNull(runner.issue, issueName);
    json["startedByHand"] = runner.startedByHand;
    json["crashLooping"] = runner.crashLooping;
    // Time and threshold come from the view, not from a clock read here, so every runner in a
    // report is judged at the same instant and agrees with the "now" key.
    json["isStuck"] = runner.isStuck(view.now, view.stuckThresholdHours);
    json["severityRank"] = runner.severityRank(view.now, view.stuckThresholdHours);
    json["cpuPercent"] = number(runner.cpuPercent);
    json["memoryBytes"] = runner.memoryBytes;
    json["processCount"] = runner.processCount;
    json["cpuHistory"] = cpuHistoryJson(runner.cpuHistory);
    // The measuring time lives on the runner beside the breakdown, hence the capture. Without a
    // breakdown the whole object is null, and a measuring time alone is not reported.
    json["diskUsage"] = orNull(runner.diskUsage, [&runner](const DiskUsageBreakdown& usage) {
        return diskUsageJson(usage, runner.diskUsageMeasuredAt);
    });
    json["jobTitle"] = orNull(runner.jobTitle);
    json["launchAgentLabel"] = orNull(runner.launchAgentLabel);
    json["workFolderName"] = runner.workFolderName;
    json["identity"] = orNull(runner.identity, identityJson);
    // Three outcomes: true, false, or null when the registration is not known. Testing the
    // optional alone would turn a known false into true.
    json["isRegisteredOnGitHub"] = orNull(runner.isRegisteredOnGitHub, [](bool value) { return value; });
    json["statusText"] = RunnerStatusText::allRunnersStatus(runner, view.now, view.stuckThresholdHours);
    return json;
}

Json statusJson(const StatusView& view)
{
    Json json;
    json["schemaVersion"] = 1;
    json["now"] = rfc3339(view.now);
    json["gitHub"] = gitHubJson(view.gitHub);
    json["menuBar"] = {{"busyCount", view.menuBar.busyCount}, {"needsAttention", view.menuBar.needsAttention}};
    json["busy"] = {{"cpuPercentTotal", number(view.busyCPUPercentTotal)},
                    {"memoryBytesTotal", view.busyMemoryBytesTotal}};
    json["reclaimableBytesTotal"] = view.reclaimableBytesTotal;
    json["cleanableInactiveRunners"] = idList(view.cleanableInactiveRunners);
    json["unregisteredRunners"] = idList(view.unregisteredRunners);
    Json runners = Json::array();
    for (const RunnerSnapshot& runner : view.runners)
        runners.push_back(runnerJson(runner, view));
    json["runners"] = std::move(runners);
    // Keys added within schemaVersion 1 come after the first ones.
    json["cpuSampling"] = orNull(view.cpuSampling, cpuSamplingJson);
    return json;
}

} // namespace corvane::ctl
