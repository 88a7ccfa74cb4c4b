#include "discovery/LaunchAgentReader.h"

#include "filesystem/Paths.h"

#include <plist/plist.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace corvane::LaunchAgentReader {

namespace {

using PlistPointer = std::unique_ptr<void, decltype(&plist_free)>;

bool isRunnerServiceFileName(std::string_view name)
{
    return name.starts_with("actions.runner.") && name.ends_with(".plist");
}

// XML or binary, told apart by libplist from the first bytes.
PlistPointer deserialized(const std::vector<std::uint8_t>& data)
{
    plist_t root = nullptr;
    // libplist takes a 32-bit length; a larger file cannot be a service definition anyway.
    if (!data.empty() && data.size() <= std::numeric_limits<std::uint32_t>::max())
        plist_from_memory(reinterpret_cast<const char*>(data.data()), static_cast<std::uint32_t>(data.size()), &root);
    return PlistPointer(root, &plist_free);
}

std::optional<std::string> stringValue(plist_t node)
{
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    return text ? std::string(text, length) : std::string();
}

// The whole array when every element is a string; otherwise nothing of it.
std::vector<std::string> stringArray(plist_t node)
{
    std::vector<std::string> strings;
    if (node == nullptr || plist_get_node_type(node) != PLIST_ARRAY)
        return strings;
    for (std::uint32_t index = 0, count = plist_array_get_size(node); index < count; ++index) {
        auto element = stringValue(plist_array_get_item(node, index));
        if (!element)
            return {};
        strings.push_back(std::move(*element));
    }
    return strings;
}

std::optional<std::filesystem::path> workingDirectoryOf(plist_t dictionary)
{
    auto text = stringValue(plist_dict_get_item(dictionary, "WorkingDirectory"));
    // An empty path names no folder; taken as one it would standardize to "/".
    if (!text || text->empty())
        return std::nullopt;
    return std::filesystem::path(*text);
}

} // namespace

std::vector<LaunchAgentPlist> readAll(const std::filesystem::path& directory, const FileSystemReader& fileReader)
{
    std::vector<std::filesystem::path> entries;
    try {
        entries = fileReader.contentsOfDirectory(directory);
    } catch (...) {
        return {};
    }
    std::vector<LaunchAgentPlist> agents;
    for (const auto& entry : entries) {
        if (!isRunnerServiceFileName(paths::lastPathComponent(entry)))
            continue;
        if (auto agent = parse(entry, fileReader))
            agents.push_back(std::move(*agent));
    }
    return agents;
}

std::optional<LaunchAgentPlist> parse(const std::filesystem::path& plistURL, const FileSystemReader& fileReader)
{
    // Capped, as anyone can put a link to an endless device in the agents folder.
    constexpr std::size_t maxPlistBytes = 1 << 20;
    std::vector<std::uint8_t> data;
    try {
        auto capped = fileReader.readDataUpTo(plistURL, maxPlistBytes);
        if (!capped)
            return std::nullopt;
        data = std::move(*capped);
    } catch (...) {
        return std::nullopt;
    }
    PlistPointer root = deserialized(data);
    plist_t dictionary = root.get();
    if (dictionary == nullptr || plist_get_node_type(dictionary) != PLIST_DICT || plist_dict_get_size(dictionary) == 0)
        return std::nullopt;
    auto label = stringValue(plist_dict_get_item(dictionary, "Label"));
    if (!label)
        return std::nullopt;
    return LaunchAgentPlist{std::move(*label), plistURL, workingDirectoryOf(dictionary),
                            stringArray(plist_dict_get_item(dictionary, "ProgramArguments"))};
}

} // namespace corvane::LaunchAgentReader
