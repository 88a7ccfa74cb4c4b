/*
 * Converts disk-usage records to and from JSON text and picks which of them still count. Decoding
 * builds each record from small typed getters that return nothing on a wrong type or range, and
 * one such failure travels up and refuses the whole text. Lookup then finds a single record by its
 * full key, while merging joins two lists into one that can be encoded again. No state is kept
 * between calls, and the current time comes in as an argument.
 */
#include "disk/DiskUsageCacheFile.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace corvane::DiskUsageCacheFile {

namespace {

using nlohmann::json;
using Field = std::int64_t DiskUsageBreakdown::*;

// Drives both directions: recordJson writes each key listed here and usageOf demands each one.
// Adding an entry therefore makes decode refuse texts written without that key.
constexpr std::array<std::pair<const char*, Field>, 8> usageFields = {{
    {"checkoutsBytes", &DiskUsageBreakdown::checkoutsBytes},
    {"toolCacheBytes", &DiskUsageBreakdown::toolCacheBytes},
    {"actionsBytes", &DiskUsageBreakdown::actionsBytes},
    {"tempBytes", &DiskUsageBreakdown::tempBytes},
    {"oldLogsBytes", &DiskUsageBreakdown::oldLogsBytes},
    {"keptLogsBytes", &DiskUsageBreakdown::keptLogsBytes},
    {"binariesBytes", &DiskUsageBreakdown::binariesBytes},
    {"otherBytes", &DiskUsageBreakdown::otherBytes},
}};

// The cast cuts off anything finer than a millisecond, so a time read back can differ slightly
// from the one encoded.
std::int64_t millisecondsSince1970(Date date)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

Date dateFromMilliseconds(std::int64_t milliseconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::milliseconds(milliseconds)));
}

// A member of `object` that is an integer JSON number (1.0 and "1" are not) within the range.
std::optional<std::int64_t> integer(const json& object, const char* key, std::int64_t minimum)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    // The library keeps non-negative parsed integers as unsigned. Without this check
    // 9223372036854775808 would wrap to a negative number on conversion and could pass a low
    // minimum.
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    const auto value = found->get<std::int64_t>();
    return value < minimum ? std::nullopt : std::optional(value);
}

// A string member that may be empty.
std::optional<std::string> anyText(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return found->get<std::string>();
}

std::optional<std::string> text(const json& object, const char* key)
{
    auto value = anyText(object, key);
    return value && !value->empty() ? value : std::nullopt;
}

std::optional<FileIdentity> identityOf(const json& record)
{
    auto found = record.find("identity");
    if (found == record.end() || !found->is_object())
        return std::nullopt;
    auto device = integer(*found, "deviceID", std::numeric_limits<std::int64_t>::min());
    auto file = found->find("fileID");
    // Read as unsigned rather than through integer(), which would refuse file numbers in the upper
    // half of the 64-bit range.
    if (!device || file == found->end() || !file->is_number_unsigned())
        return std::nullopt;
    return FileIdentity{*device, file->get<std::uint64_t>()};
}

std::optional<DiskUsageBreakdown> usageOf(const json& record)
{
    auto found = record.find("usage");
    if (found == record.end() || !found->is_object())
        return std::nullopt;
    DiskUsageBreakdown usage;
    for (const auto& [key, field] : usageFields) {
        // Zero is a valid size; a missing, fractional or negative one refuses the whole breakdown,
        // so a partial sum is never taken for a full one.
        auto bytes = integer(*found, key, 0);
        if (!bytes)
            return std::nullopt;
        usage.*field = *bytes;
    }
    return usage;
}

std::optional<DiskUsageRecord> recordOf(const json& record)
{
    if (!record.is_object())
        return std::nullopt;
    auto id = text(record, "runnerID");
    auto root = text(record, "rootPath");
    auto workFolder = anyText(record, "workFolderName");
    auto identity = identityOf(record);
    auto measuredAt = integer(record, "measuredAtMilliseconds", std::numeric_limits<std::int64_t>::min());
    auto usage = usageOf(record);
    if (!id || !root || !std::filesystem::path(*root).is_absolute() || !workFolder || !identity || !measuredAt || !usage)
        return std::nullopt;
    // The values are matched to the struct's members by position, so this order must follow the
    // declaration of DiskUsageRecord.
    return DiskUsageRecord{*id, *root, *workFolder, *identity, dateFromMilliseconds(*measuredAt), *usage};
}

json recordJson(const DiskUsageRecord& record)
{
    json usage = json::object();
    for (const auto& [key, field] : usageFields)
        usage[key] = record.usage.*field;
    return {
        {"runnerID", record.runnerID},
        {"rootPath", record.rootPath.string()},
        {"workFolderName", record.workFolderName},
        {"identity", {{"deviceID", record.identity.deviceID}, {"fileID", record.identity.fileID}}},
        {"measuredAtMilliseconds", millisecondsSince1970(record.measuredAt)},
        {"usage", std::move(usage)},
    };
}

// Age is positive for a past measurement: 0 and 599.9 seconds are fresh, 600 is not, and neither
// is a record dated even slightly ahead.
bool isFresh(const DiskUsageRecord& record, Date now)
{
    const double age = secondsBetween(record.measuredAt, now);
    return age >= 0 && age < freshSeconds;
}

// Unlike isFresh, lets a record dated slightly ahead survive. One 3 seconds ahead has age -3: it
// is kept in a merge now and becomes reusable once the clock reaches it.
bool isWorthKeeping(const DiskUsageRecord& record, Date now)
{
    const double age = secondsBetween(record.measuredAt, now);
    return age >= -aheadToleranceSeconds && age < freshSeconds;
}

} // namespace

std::string encode(const std::vector<DiskUsageRecord>& records)
{
    // Starts as an explicit array so that no records are written as [], which decode accepts; a
    // default json value would be written as null, which it refuses.
    json list = json::array();
    for (const DiskUsageRecord& record : records)
        list.push_back(recordJson(record));
    const json document = {{"format", formatName}, {"version", formatVersion}, {"records", std::move(list)}};
    // Bytes that are not valid UTF-8 are written as the replacement character, where the default
    // handler would throw.
    return document.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<DiskUsageRecord>> decode(std::string_view text)
{
    if (text.size() > maximumFileBytes)
        return std::nullopt;
    // With exceptions turned off, a syntax error gives a discarded value, which fails the object
    // test below.
    const json document = json::parse(text, nullptr, false);
    // The object test must come first, because value() throws on other types. A missing format
    // compares as null and a missing version as an empty optional, so both count as a mismatch.
    if (!document.is_object() || document.value("format", json()) != formatName ||
        integer(document, "version", 0) != formatVersion)
        return std::nullopt;
    auto list = document.find("records");
    if (list == document.end() || !list->is_array())
        return std::nullopt;
    // An empty list in the document gives an empty vector, which is distinct from the empty
    // optional of a refused text.
    std::vector<DiskUsageRecord> records;
    for (const json& entry : *list) {
        auto record = recordOf(entry);
        if (!record)
            return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<DiskUsageRecord> reusable(const std::vector<DiskUsageRecord>& records, const std::string& runnerID,
                                        const std::filesystem::path& rootPath, const std::string& workFolderName,
                                        const FileIdentity& identity, Date now)
{
    // The first record matching all four parts is the one judged for freshness; later duplicates
    // are not tried. Lists from merged hold one record per runner id.
    auto found = std::find_if(records.begin(), records.end(), [&](const DiskUsageRecord& record) {
        return record.runnerID == runnerID && record.rootPath == rootPath && record.workFolderName == workFolderName
            && record.identity == identity;
    });
    if (found == records.end() || !isFresh(*found, now))
        return std::nullopt;
    return *found;
}

std::vector<DiskUsageRecord> merged(const std::vector<DiskUsageRecord>& existing,
                                    const std::vector<DiskUsageRecord>& measured, Date now)
{
    std::vector<DiskUsageRecord> result;
    // Matches on the runner id alone, so a newer record with another path or identity replaces the
    // old one, in its place in the list.
    auto keep = [&](const DiskUsageRecord& record) {
        if (!isWorthKeeping(record, now))
            return;
        auto same = std::find_if(result.begin(), result.end(),
                                 [&](const DiskUsageRecord& kept) { return kept.runnerID == record.runnerID; });
        if (same == result.end())
            result.push_back(record);
        else if (record.measuredAt >= same->measuredAt)
            *same = record;
    };
    // The order decides ties, since an equal time replaces what is there. With existing at 100 and
    // measured at 90, existing stays; with both at 100, measured wins.
    std::for_each(existing.begin(), existing.end(), keep);
    std::for_each(measured.begin(), measured.end(), keep);
    return result;
}

} // namespace corvane::DiskUsageCacheFile
