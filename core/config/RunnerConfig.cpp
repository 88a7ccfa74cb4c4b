#include "config/RunnerConfig.h"

#include "filesystem/RunnerCoreError.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace corvane {

namespace {

using nlohmann::json;

constexpr std::uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};

std::span<const std::uint8_t> withoutByteOrderMark(std::span<const std::uint8_t> data)
{
    if (data.size() >= 3 && std::equal(std::begin(byteOrderMark), std::end(byteOrderMark), data.begin()))
        return data.subspan(3);
    return data;
}

// Exact JSON types: 1.0 and "1" are not integers, and a value beyond int64 is out of range.
std::optional<std::int64_t> integerValue(const json& value)
{
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

[[noreturn]] void fail() { throw RunnerCoreError::invalidJSON(); }

const json& required(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end())
        fail();
    return *it;
}

std::int64_t requiredInteger(const json& object, const char* key)
{
    auto number = integerValue(required(object, key));
    if (!number)
        fail();
    return *number;
}

std::string requiredString(const json& object, const char* key)
{
    const json& value = required(object, key);
    if (!value.is_string())
        fail();
    return value.get<std::string>();
}

// Absent or null give none; any other type than the expected one fails.
std::optional<std::int64_t> optionalInteger(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    auto number = integerValue(*it);
    if (!number)
        fail();
    return number;
}

// Only a JSON true counts. Lenient unlike the other keys: the flag only moves when Corvane warns
// about the offline deadline, which is no reason to take a runner's configuration for unreadable.
bool optionalBoolean(const json& object, const char* key)
{
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> optionalString(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail();
    return it->get<std::string>();
}

} // namespace

RunnerConfig RunnerConfig::parse(std::span<const std::uint8_t> data)
{
    auto bytes = withoutByteOrderMark(data);
    // No exceptions from the parser: a malformed document comes back discarded, and its message
    // is of no use to anyone above.
    json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!document.is_object())
        fail();
    RunnerConfig config;
    config.agentID = requiredInteger(document, "agentId");
    config.agentName = requiredString(document, "agentName");
    config.poolID = optionalInteger(document, "poolId");
    config.serverURL = optionalString(document, "serverUrl");
    config.gitHubURL = requiredString(document, "gitHubUrl");
    config.workFolder = requiredString(document, "workFolder");
    config.ephemeral = optionalBoolean(document, "ephemeral");
    return config;
}

std::string RunnerConfig::encode() const
{
    nlohmann::ordered_json document;
    document["agentId"] = agentID;
    document["agentName"] = agentName;
    if (poolID)
        document["poolId"] = *poolID;
    if (serverURL)
        document["serverUrl"] = *serverURL;
    document["gitHubUrl"] = gitHubURL;
    document["workFolder"] = workFolder;
    if (ephemeral)
        document["ephemeral"] = true;
    return document.dump();
}

} // namespace corvane
