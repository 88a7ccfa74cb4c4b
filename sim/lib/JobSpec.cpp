/*
 * Converts a JobSpec to JSON and back under the same keys, so a field added to one function has to
 * be added to the other. What toJson writes, jobFromJson can read.
 */
#include "JobSpec.h"

using nlohmann::json;

namespace corvane::sim {

json toJson(const JobSpec& job)
{
    return {{"runner", job.runner},
            {"workflow", job.workflow},
            {"branch", job.branch},
            {"pullRequest", job.pullRequest ? json(*job.pullRequest) : json()},
            {"job", job.job},
            {"seconds", job.seconds},
            {"repeat", job.repeat},
            {"cpuPercent", job.cpuPercent},
            {"wave", job.wave},
            {"busyProcesses", job.busyProcesses},
            {"idleProcesses", job.idleProcesses},
            {"memoryMB", job.memoryMB},
            {"workMB", job.workMB},
            {"leavesDaemon", job.leavesDaemon},
            {"exitCode", job.exitCode}};
}

// Starts from a default JobSpec and passes its own values as fallbacks, so a partial object such
// as {"seconds": 5} still gives the workflow "CI" on "main". A present key of an unfitting type
// throws.
JobSpec jobFromJson(const json& value)
{
    JobSpec job;
    job.runner = value.value("runner", "");
    job.workflow = value.value("workflow", job.workflow);
    job.branch = value.value("branch", job.branch);
    // toJson writes null for no pull request, and get would throw on that; whatever is not an
    // integer leaves the field empty.
    if (value.contains("pullRequest") && value["pullRequest"].is_number_integer())
        job.pullRequest = value["pullRequest"].get<std::int64_t>();
    job.job = value.value("job", job.job);
    job.seconds = value.value("seconds", job.seconds);
    job.repeat = value.value("repeat", job.repeat);
    job.cpuPercent = value.value("cpuPercent", job.cpuPercent);
    job.wave = value.value("wave", job.wave);
    job.busyProcesses = value.value("busyProcesses", job.busyProcesses);
    job.idleProcesses = value.value("idleProcesses", job.idleProcesses);
    job.memoryMB = value.value("memoryMB", job.memoryMB);
    job.workMB = value.value("workMB", job.workMB);
    job.leavesDaemon = value.value("leavesDaemon", job.leavesDaemon);
    job.exitCode = value.value("exitCode", job.exitCode);
    return job;
}

} // namespace corvane::sim
