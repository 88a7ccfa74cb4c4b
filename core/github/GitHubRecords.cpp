/*
 * Turns the JSON printed by gh into runner, run and job records, and writes such records back as
 * JSON. A decode first parses the bytes into one object, then picks fields through small helpers
 * that check presence and type. A failed check ends in fail(), so a caller gets a whole result or
 * an invalidJSON error, not a partial one. Keys that are not asked for are ignored. The encoders
 * use the same keys as the decoders, so the two sides must change together.
 */
#include "github/GitHubRecords.h"

#include "filesystem/RunnerCoreError.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <limits>
#include <set>

namespace corvane {
namespace {

using nlohmann::json;

[[noreturn]] void fail()
{
    throw RunnerCoreError::invalidJSON();
}

// The parser is told not to throw, so bad syntax comes back as a discarded value and becomes the
// same error as a wrong shape. Bytes after the first document count as bad syntax, which is why
// several pages must be split before they get here.
json parseDocument(std::span<const std::uint8_t> data)
{
    json document = json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object())
        fail();
    return document;
}

// The byte ranges of JSON objects written one after another (whitespace between them allowed).
// Only their bounds are found here: each is parsed strictly afterwards.
std::vector<std::span<const std::uint8_t>> splitDocuments(std::span<const std::uint8_t> data)
{
    std::vector<std::span<const std::uint8_t>> documents;
    std::size_t start = 0;
    // Braces and brackets share one counter. In {"a":[1]} {"b":2} it goes 1, 2, 1, 0 and closes
    // the first range at index 8; the second starts at index 10.
    int depth = 0;
    // Braces inside strings must not count, or a name such as "a}b" would end its document early.
    bool inString = false;
    bool escaped = false;
    for (std::size_t index = 0; index < data.size(); ++index) {
        const char c = static_cast<char>(data[index]);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (depth == 0 && (c == ' ' || c == '\n' || c == '\r' || c == '\t'))
            continue;
        // Between documents only "{" may begin something. This also keeps a stray closer from
        // taking the depth below zero.
        if (depth == 0) {
            if (c != '{')
                fail();
            start = index;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && --depth == 0)
            documents.push_back(data.subspan(start, index + 1 - start));
    }
    // Output cut off in the middle of a document is refused here, so its last page is not silently
    // dropped. Empty input passes and gives no documents.
    if (depth != 0 || inString)
        fail();
    return documents;
}

const json& object(const json& value)
{
    if (!value.is_object())
        fail();
    return value;
}

// The result refers into the record, so the parsed document must stay alive while it is used.
const json& required(const json& record, const char* key)
{
    auto it = record.find(key);
    if (it == record.end())
        fail();
    return *it;
}

// Absent and null alike give no value.
const json* optional(const json& record, const char* key)
{
    auto it = record.find(key);
    return it == record.end() || it->is_null() ? nullptr : &*it;
}

std::string asString(const json& value)
{
    if (!value.is_string())
        fail();
    return value.get<std::string>();
}

// Numbers written with a fraction or exponent are refused even when whole: 12 passes, 12.0 does
// not.
std::int64_t asInt64(const json& value)
{
    // An unsigned JSON number above the signed range is an integer, but not one of ours.
    if (!value.is_number_integer()
        || (value.is_number_unsigned()
            && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
        fail();
    return value.get<std::int64_t>();
}

bool asBool(const json& value)
{
    if (!value.is_boolean())
        fail();
    return value.get<bool>();
}

// One bad element fails the whole list; none is skipped, so a short list is not mistaken for the
// full one.
template <class Decode>
auto asList(const json& value, Decode decode)
{
    if (!value.is_array())
        fail();
    std::vector<decltype(decode(value))> list;
    list.reserve(value.size());
    for (const json& element : value)
        list.push_back(decode(element));
    return list;
}

// Only an absent or null field gives nothing. A present value of the wrong type still fails: "os":
// null is accepted, "os": 5 is not. The decode call in the return type only names the type and is
// not run.
template <class Decode>
auto optionalOf(const json& record, const char* key, Decode decode) -> std::optional<decltype(decode(record))>
{
    if (const json* value = optional(record, key))
        return decode(*value);
    return std::nullopt;
}

// An empty value leaves the key out instead of writing null; decoding treats both the same.
template <class T>
void putOptional(json& record, const char* key, const std::optional<T>& value)
{
    if (value)
        record[key] = *value;
}

template <class T, class Encode>
json encodeList(const std::vector<T>& list, Encode encode)
{
    // Starts as an explicit array because a default json value is null: an empty list must be
    // written as [], which asList accepts.
    json array = json::array();
    for (const T& element : list)
        array.push_back(encode(element));
    return array;
}

std::string dump(const json& document)
{
    // Hand-built records may hold bytes that are not UTF-8; encoding must not throw for them.
    return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

GitHubRunnerLabel decodeLabel(const json& value)
{
    return {asString(required(object(value), "name"))};
}

GitHubRunner decodeRunner(const json& value)
{
    const json& record = object(value);
    return {
        .id = asInt64(required(record, "id")),
        .name = asString(required(record, "name")),
        .os = optionalOf(record, "os", asString),
        .status = asString(required(record, "status")),
        .busy = asBool(required(record, "busy")),
        .labels = asList(required(record, "labels"), decodeLabel),
    };
}

GitHubPullRequestRef decodePullRequest(const json& value)
{
    return {asInt64(required(object(value), "number"))};
}

// Only the id is required. An absent pull_requests and an empty list stay distinct, here and in
// encodeWorkflowRun.
GitHubWorkflowRun decodeWorkflowRun(const json& value)
{
    const json& record = object(value);
    return {
        .id = asInt64(required(record, "id")),
        .name = optionalOf(record, "name", asString),
        .headBranch = optionalOf(record, "head_branch", asString),
        .htmlURL = optionalOf(record, "html_url", asString),
        .pullRequests = optionalOf(record, "pull_requests",
                                   [](const json& list) { return asList(list, decodePullRequest); }),
    };
}

GitHubRunJob decodeJob(const json& value)
{
    const json& record = object(value);
    return {
        .id = asInt64(required(record, "id")),
        .name = asString(required(record, "name")),
        .runnerID = optionalOf(record, "runner_id", asInt64),
        .runnerName = optionalOf(record, "runner_name", asString),
        .startedAt = optionalOf(record, "started_at", asString),
    };
}

json encodeRunner(const GitHubRunner& runner)
{
    json record = {{"id", runner.id}, {"name", runner.name}, {"status", runner.status}, {"busy", runner.busy}};
    putOptional(record, "os", runner.os);
    // The library reads a list of pairs that begin with strings as an object, so each label
    // becomes {"name": "linux"}, the shape decodeLabel expects.
    record["labels"] = encodeList(runner.labels, [](const GitHubRunnerLabel& label) { return json{{"name", label.name}}; });
    return record;
}

json encodeWorkflowRun(const GitHubWorkflowRun& run)
{
    json record = {{"id", run.id}};
    putOptional(record, "name", run.name);
    putOptional(record, "head_branch", run.headBranch);
    putOptional(record, "html_url", run.htmlURL);
    if (run.pullRequests)
        record["pull_requests"] = encodeList(*run.pullRequests,
                                             [](const GitHubPullRequestRef& ref) { return json{{"number", ref.number}}; });
    return record;
}

json encodeJob(const GitHubRunJob& job)
{
    json record = {{"id", job.id}, {"name", job.name}};
    putOptional(record, "runner_id", job.runnerID);
    putOptional(record, "runner_name", job.runnerName);
    putOptional(record, "started_at", job.startedAt);
    return record;
}

} // namespace

GitHubRunner GitHubRunner::decode(std::span<const std::uint8_t> data)
{
    return decodeRunner(parseDocument(data));
}

GitHubRunnersResponse GitHubRunnersResponse::decode(std::span<const std::uint8_t> data)
{
    const json document = parseDocument(data);
    return {asList(required(document, "runners"), decodeRunner), optionalOf(document, "total_count", asInt64)};
}

// Joins the documents that a paginated gh call prints back to back, keeping page order and any
// repeated runners, which isComplete looks for. Empty output is an error, unlike a page whose
// runner list is empty.
GitHubRunnersResponse GitHubRunnersResponse::decodePages(std::span<const std::uint8_t> data)
{
    const std::vector<std::span<const std::uint8_t>> pages = splitDocuments(data);
    if (pages.empty())
        fail();
    GitHubRunnersResponse all = decode(pages.front());
    for (std::size_t index = 1; index < pages.size(); ++index) {
        GitHubRunnersResponse page = decode(pages[index]);
        all.runners.insert(all.runners.end(), std::make_move_iterator(page.runners.begin()),
                           std::make_move_iterator(page.runners.end()));
        // Pages that disagree, say 150 and then 149, leave no total to check against. Once cleared
        // it stays cleared, since nothing below sets it again.
        if (page.totalCount != all.totalCount)
            all.totalCount = std::nullopt;
    }
    return all;
}

// True only when the total is known and matches the number of distinct ids. With a total of 3, ids
// 1, 2, 2 give two distinct ids and fail; an empty list with a total of 0 is complete.
bool GitHubRunnersResponse::isComplete() const
{
    std::set<std::int64_t> ids;
    for (const GitHubRunner& runner : runners)
        ids.insert(runner.id);
    // A runner listed twice means the pages shifted under the reading, and one may be missing.
    return totalCount && ids.size() == runners.size() && static_cast<std::int64_t>(ids.size()) == *totalCount;
}

std::string GitHubRunnersResponse::encode() const
{
    json document = {{"runners", encodeList(runners, encodeRunner)}};
    putOptional(document, "total_count", totalCount);
    return dump(document);
}

GitHubWorkflowRunsResponse GitHubWorkflowRunsResponse::decode(std::span<const std::uint8_t> data)
{
    // The parsed document is a temporary that lives until the end of this statement, long enough
    // because asList copies what it needs into the records.
    return {asList(required(parseDocument(data), "workflow_runs"), decodeWorkflowRun)};
}

std::string GitHubWorkflowRunsResponse::encode() const
{
    return dump(json{{"workflow_runs", encodeList(workflowRuns, encodeWorkflowRun)}});
}

GitHubRunJobsResponse GitHubRunJobsResponse::decode(std::span<const std::uint8_t> data)
{
    return {asList(required(parseDocument(data), "jobs"), decodeJob)};
}

std::string GitHubRunJobsResponse::encode() const
{
    return dump(json{{"jobs", encodeList(jobs, encodeJob)}});
}

} // namespace corvane
