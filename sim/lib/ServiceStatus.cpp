/*
 * Keeps the state of launchd services on disk, as one JSON file for each user and label. Writing
 * turns a status into a record and reading turns it back, so toJson and fromJson must keep to the
 * same keys and types. A reader gets nothing, rather than an error, when the record is missing or
 * cannot be understood.
 */
#include "ServiceStatus.h"

#include "JsonFile.h"

#include <system_error>

namespace fs = std::filesystem;
using nlohmann::json;

namespace corvane::sim {

namespace {

// An absent path becomes null instead of a missing key, because fromJson looks up each key with
// at(), which throws if there is none.
json optionalPath(const std::optional<fs::path>& path)
{
    return path ? json(path->string()) : json();
}

std::optional<fs::path> pathFrom(const json& value)
{
    return value.is_string() ? std::optional<fs::path>(value.get<std::string>()) : std::nullopt;
}

// Null gives an absent value, so an exit code of 0 stays distinct from no exit code at all.
std::optional<int> intFrom(const json& value)
{
    return value.is_number_integer() ? std::optional<int>(value.get<int>()) : std::nullopt;
}

// Leaves out runAtLoad and the throttle interval: a status read back has the struct's defaults for
// them, whatever the property list said. A new field has to be added here and in fromJson
// together.
json toJson(const ServiceStatus& status)
{
    const ServiceDefinition& definition = status.definition;
    return {{"plist", status.plist.string()},
            {"label", definition.label},
            {"programArguments", definition.programArguments},
            {"workingDirectory", optionalPath(definition.workingDirectory)},
            {"standardOutPath", optionalPath(definition.standardOutPath)},
            {"standardErrorPath", optionalPath(definition.standardErrorPath)},
            {"environmentVariables", definition.environmentVariables},
            {"keepAlive", definition.keepAlive},
            {"running", status.running},
            {"pid", status.pid},
            {"runs", status.runs},
            {"lastExitCode", status.lastExitCode ? json(*status.lastExitCode) : json()},
            {"lastSignal", status.lastSignal ? json(*status.lastSignal) : json()}};
}

// Throws on a missing key or a wrong type; readServiceStatus turns that into an empty result. A
// record without a newly added key is therefore unreadable as a whole.
ServiceStatus fromJson(const json& record)
{
    ServiceStatus status;
    status.plist = record.at("plist").get<std::string>();
    status.definition.label = record.at("label").get<std::string>();
    status.definition.programArguments = record.at("programArguments").get<std::vector<std::string>>();
    status.definition.workingDirectory = pathFrom(record.at("workingDirectory"));
    status.definition.standardOutPath = pathFrom(record.at("standardOutPath"));
    status.definition.standardErrorPath = pathFrom(record.at("standardErrorPath"));
    status.definition.environmentVariables = record.at("environmentVariables").get<std::map<std::string, std::string>>();
    status.definition.keepAlive = record.at("keepAlive").get<bool>();
    status.running = record.at("running").get<bool>();
    status.pid = record.at("pid").get<pid_t>();
    status.runs = record.at("runs").get<std::int64_t>();
    status.lastExitCode = intFrom(record.at("lastExitCode"));
    status.lastSignal = intFrom(record.at("lastSignal"));
    return status;
}

} // namespace

// The label becomes a file name, so one with a slash would point into another folder.
// "actions.runner.a" passes, "a/b" does not.
bool isStorableLabel(const std::string& label)
{
    return !label.empty() && label != "." && label != ".." && label.find('/') == std::string::npos;
}

// Expects a label that isStorableLabel accepts: "actions.runner.a" gives "actions.runner.a.json"
// in the user's folder.
fs::path serviceStatusPath(const SandboxPaths& sandbox, uid_t uid, const std::string& label)
{
    return sandbox.launchdServices(uid) / (label + ".json");
}

void writeServiceStatus(const SandboxPaths& sandbox, uid_t uid, const ServiceStatus& status)
{
    std::error_code error;
    // The folder is made on demand, and one that exists already is no error.
    fs::create_directories(sandbox.launchdServices(uid), error);
    writeJsonFile(serviceStatusPath(sandbox, uid, status.definition.label), toJson(status));
}

std::optional<ServiceStatus> readServiceStatus(const SandboxPaths& sandbox, uid_t uid, const std::string& label)
{
    if (!isStorableLabel(label))
        return std::nullopt;
    std::error_code error;
    fs::path file = serviceStatusPath(sandbox, uid, label);
    if (!fs::exists(file, error))
        return std::nullopt;
    try {
        return fromJson(readJsonFile(file));
    } catch (const std::exception&) {
        // Also covers a file that was removed between the check above and the read.
        return std::nullopt;
    }
}

void removeServiceStatus(const SandboxPaths& sandbox, uid_t uid, const std::string& label)
{
    std::error_code error;
    // Removing a record that does not exist is no error, and other failures are not reported to
    // the caller.
    fs::remove(serviceStatusPath(sandbox, uid, label), error);
}

} // namespace corvane::sim
