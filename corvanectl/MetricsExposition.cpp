/*
 * Renders a StatusView as Prometheus text. A static table pairs each per-runner metric with a
 * function that reads its value from a snapshot; metricsExposition walks that table, writing a
 * header and then one series per runner that has a value. Three metrics for the whole machine
 * follow, without labels. Label values pass through escapeLabelValue, since runner names are free
 * text that could otherwise break the format.
 */
#include "MetricsExposition.h"

#include "common/DisplayText.h"

#include <QString>

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace corvane::ctl {

namespace {

// One metric with a series per runner. The function returns none to leave a runner's series out;
// one that returns a plain number always produces a series.
struct RunnerFamily {
    const char* name;
    const char* help;
    std::function<std::optional<double>(const RunnerSnapshot&, const StatusView&)> value;
};

double flag(bool value)
{
    return value ? 1 : 0;
}

const std::vector<RunnerFamily>& runnerFamilies()
{
    // Built on the first call and reused after that. The order here is the order of the output,
    // and a new per-runner metric needs only an entry in this list.
    static const std::vector<RunnerFamily> families = {
        {"corvane_runner_busy", "Whether the runner is running a job (1) or not (0).",
         [](const RunnerSnapshot& r, const StatusView&) { return flag(r.localState.isBusy()); }},
        {"corvane_runner_job_seconds", "Seconds since the running job started; 0 when the runner is not busy.",
         [](const RunnerSnapshot& r, const StatusView& v) {
             auto since = r.localState.busySince();
             // A start time later than `now` would give a negative duration, so it is held at 0:
             // started 90 seconds ago gives 90, started 5 seconds ahead gives 0.
             return since ? std::max(0.0, secondsBetween(*since, v.now)) : 0.0;
         }},
        {"corvane_runner_offline_seconds",
         "Seconds since the stopped runner's listener last wrote its log; absent while it runs or when unknown.",
         [](const RunnerSnapshot& r, const StatusView& v) -> std::optional<double> {
             // The same floor of 0 applies, but a runner without an offline time gets no series,
             // since 0 would read as having just stopped.
             return r.offlineSince ? std::optional(std::max(0.0, secondsBetween(*r.offlineSince, v.now)))
                                   : std::nullopt;
         }},
        {"corvane_runner_cpu_percent", "CPU use of the runner's processes in percent of one core.",
         [](const RunnerSnapshot& r, const StatusView&) {
             // NaN and infinity are treated like a missing figure, so neither reaches the output.
             return r.cpuPercent && std::isfinite(*r.cpuPercent) ? r.cpuPercent : std::nullopt;
         }},
        {"corvane_runner_memory_bytes", "Resident memory of the runner's processes in bytes.",
         [](const RunnerSnapshot& r, const StatusView&) { return static_cast<double>(r.memoryBytes); }},
        {"corvane_runner_processes", "Number of the runner's processes.",
         [](const RunnerSnapshot& r, const StatusView&) { return static_cast<double>(r.processCount); }},
        {"corvane_runner_registered_on_github",
         "Whether GitHub lists the runner (1) or dropped it (0); absent while GitHub's answer is unknown.",
         [](const RunnerSnapshot& r, const StatusView&) -> std::optional<double> {
             // Three cases: listed gives 1, dropped gives 0, and an unknown answer gives no
             // series, so that an alert on 0 does not fire merely because GitHub could not be
             // asked.
             return r.isRegisteredOnGitHub ? std::optional(flag(*r.isRegisteredOnGitHub)) : std::nullopt;
         }},
        {"corvane_runner_crash_looping", "Whether the runner's service keeps exiting with an error (1) or not (0).",
         [](const RunnerSnapshot& r, const StatusView&) { return flag(r.crashLooping); }},
        {"corvane_runner_stuck", "Whether the runner has been busy past the stuck threshold (1) or not (0).",
         [](const RunnerSnapshot& r, const StatusView& v) { return flag(r.isStuck(v.now, v.stuckThresholdHours)); }},
        {"corvane_runner_started_by_hand", "Whether the runner runs outside a service, started by hand (1) or not (0).",
         [](const RunnerSnapshot& r, const StatusView&) { return flag(r.startedByHand); }},
        {"corvane_runner_disk_bytes", "Bytes the whole runner folder holds on disk; absent until measured.",
         [](const RunnerSnapshot& r, const StatusView&) -> std::optional<double> {
             return r.diskUsage ? std::optional(static_cast<double>(r.diskUsage->totalBytes())) : std::nullopt;
         }},
        {"corvane_runner_reclaimable_bytes",
         "Bytes a clean could free: checkouts, tool cache, actions, temporary files and old logs; absent until measured.",
         [](const RunnerSnapshot& r, const StatusView&) -> std::optional<double> {
             return r.diskUsage ? std::optional(static_cast<double>(r.diskUsage->totalReclaimableBytes()))
                                : std::nullopt;
         }},
    };
    return families;
}

// The shortest text that reads back as the same double; integers without a fraction.
std::string valueText(double value)
{
    // The shortest form of a double takes far fewer than 64 characters, so the conversion cannot
    // run out of room and its error code need not be read. to_chars ignores the locale, so the
    // decimal sign is always a point. 0.5 gives "0.5" and 1000000 gives "1e+06", the shorter of
    // its two notations.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The help text is written as it is, so it must hold no line feed or backslash. The type is fixed:
// a counter would need a header of its own.
void appendHeader(std::string& out, const char* name, const char* help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

std::string runnerLabels(const RunnerSnapshot& runner)
{
    // A runner without a repo keeps the label with an empty value, so all series of a family carry
    // the same three labels.
    return "{runner=\"" + escapeLabelValue(runner.name) + "\",id=\"" + escapeLabelValue(runner.id) + "\",repo=\"" +
           escapeLabelValue(runner.repoSlug ? runner.repoSlug->fullName() : std::string()) + "\"}";
}

void appendRunnerFamily(std::string& out, const RunnerFamily& family, const StatusView& view)
{
    // The header is written once, before the family's series, which the format wants kept
    // together; that is why the outer loop runs over families and not over runners. With no
    // runners the header stands alone.
    appendHeader(out, family.name, family.help);
    for (const RunnerSnapshot& runner : view.runners) {
        // Tests whether there is a value, not whether it is nonzero: a 0 is written out.
        if (auto value = family.value(runner, view))
            out += family.name + runnerLabels(runner) + " " + valueText(*value) + "\n";
    }
}

void appendMachineFamily(std::string& out, const char* name, const char* help, double value)
{
    appendHeader(out, name, help);
    out += name;
    out += " " + valueText(value) + "\n";
}

} // namespace

std::string escapeLabelValue(const std::string& value)
{
    // The format is UTF-8; a folder name that is not must not make the whole file unreadable. It
    // has no escape for control characters other than the line feed: they, and what reorders or
    // breaks the text when shown, become U+FFFD. All of them lie in the Basic Multilingual Plane.
    QString unicode = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    // Works on UTF-16 units and swaps one unit for one unit, so the length stays the same while
    // the loop runs.
    for (QChar& c : unicode) {
        const char16_t unit = c.unicode();
        // The line feed is spared because the loop below can escape it.
        if (unit != u'\n' && DisplayText::isUnsafeToShow(unit))
            c = QChar::ReplacementCharacter;
    }
    const std::string text = unicode.toStdString();
    std::string escaped;
    escaped.reserve(text.size());
    // A single pass keeps added backslashes from being escaped again: a\b becomes a\\b, and a
    // quote becomes \". Going byte by byte is sound in UTF-8, where the bytes of a multi-byte
    // character never equal these ASCII characters.
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '"')
            escaped += "\\\"";
        else if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

std::string metricsExposition(const StatusView& view)
{
    std::string out;
    for (const RunnerFamily& family : runnerFamilies())
        appendRunnerFamily(out, family, view);
    // Any status other than ok gives 0, including one where no check has succeeded yet.
    appendMachineFamily(out, "corvane_github_status_ok", "Whether the last GitHub check reached GitHub (1) or not (0).",
                        flag(view.gitHub.status == GitHubStatusView::Status::ok));
    appendMachineFamily(out, "corvane_busy_runners", "Number of runners running a job.", view.menuBar.busyCount);
    appendMachineFamily(out, "corvane_needs_attention",
                        "Whether some runner needs the user: dropped by GitHub, crash looping, stuck or with a folder "
                        "problem (1) or not (0).",
                        flag(view.menuBar.needsAttention));
    return out;
}

} // namespace corvane::ctl
