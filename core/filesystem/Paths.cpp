/*
 * Works on paths purely as text, without asking the file system, so links are not resolved and
 * items need not exist.
 */
#include "filesystem/Paths.h"

#include <vector>

namespace corvane::paths {

// Drops empty and "." parts and lets ".." remove the part before it: "/a/./b/../c/" gives "/a/c".
// A ".." at the root is ignored, and the result starts with a slash even for relative input.
std::filesystem::path standardized(const std::filesystem::path& url)
{
    const std::string& text = url.native();
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view component(text.data() + start, end - start);
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    std::string result;
    for (auto component : components) {
        result += '/';
        result += component;
    }
    return result.empty() ? std::filesystem::path("/") : std::filesystem::path(result);
}

std::string lastPathComponent(const std::filesystem::path& url)
{
    std::string text = url.native();
    // Trailing slashes go first, so "/a/b//" gives "b"; the size test keeps a lone "/" intact.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    if (text == "/")
        return "/";
    auto slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string pathExtension(const std::filesystem::path& url)
{
    std::string name = lastPathComponent(url);
    auto dot = name.rfind('.');
    // A leading or final dot starts no extension: ".profile" and "a." give nothing, "x.tar.gz"
    // gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

std::string folderPrefix(const std::string& path)
{
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

bool isBelow(std::string_view path, std::string_view folderPath)
{
    // The closing slash keeps "/ab" from counting as below "/a"; the folder itself is not below
    // itself either.
    std::string prefix = folderPrefix(std::string(folderPath));
    return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix;
}

} // namespace corvane::paths
