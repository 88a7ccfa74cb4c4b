/*
 * Joins and splits paths as text, and asks the file reader about links and listings. The link
 * check builds each step with the same join that callers use for single names.
 */
#include "safety/GuardSupport.h"

#include "filesystem/Paths.h"

namespace corvane::safety {

std::filesystem::path appending(const std::filesystem::path& folder, std::string_view name)
{
    std::string text = paths::folderPrefix(folder.native());
    text += name;
    return text;
}

std::optional<std::vector<std::string>> componentsBelow(std::string_view path, std::string_view folderPrefix)
{
    // The prefix must end in "/": a bare "/r/a" would also accept "/r/ab".
    if (path.substr(0, folderPrefix.size()) != folderPrefix)
        return std::nullopt;
    std::vector<std::string> components;
    std::string_view rest = path.substr(folderPrefix.size());
    while (!rest.empty()) {
        auto slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        // With prefix "/r/", "/r/a//b/" gives "a" and "b", and "/r/" itself an empty list. "." and
        // ".." are kept, so callers must reject them.
        if (!piece.empty())
            components.emplace_back(piece);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return components;
}

bool hasLinkOnTheWay(const std::filesystem::path& base, std::span<const std::string> components,
                     const FileSystemReader& fileReader)
{
    // The base itself is not tested, so no components means no link.
    std::filesystem::path current = base;
    for (const auto& component : components) {
        current = appending(current, component);
        if (fileReader.isSymbolicLink(current))
            return true;
    }
    return false;
}

std::vector<std::filesystem::path> listingOrEmpty(const std::filesystem::path& folder, const FileSystemReader& fileReader)
{
    try {
        return fileReader.contentsOfDirectory(folder);
    } catch (...) {
        // Callers cannot tell a failed listing from an empty folder.
        return {};
    }
}

} // namespace corvane::safety
