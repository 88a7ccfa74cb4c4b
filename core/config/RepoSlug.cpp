#include "config/RepoSlug.h"

#include "config/StrictPatterns.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <vector>

namespace corvane {

namespace {

std::string asciiLowercased(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

std::string_view textOf(const UriTextRangeA& range)
{
    if (range.first == nullptr || range.afterLast == nullptr)
        return {};
    return {range.first, static_cast<std::size_t>(range.afterLast - range.first)};
}

std::string percentDecoded(std::string_view segment)
{
    std::string buffer(segment);
    // Decoding only shrinks the text; the returned end also covers a decoded "%00".
    const char* end = uriUnescapeInPlaceExA(buffer.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    buffer.resize(static_cast<std::size_t>(end - buffer.data()));
    return buffer;
}

// The parsed URL, freed on every path out.
class ParsedURI {
public:
    explicit ParsedURI(std::string_view text)
    {
        const char* errorPosition = nullptr;
        valid_ = uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &errorPosition) == URI_SUCCESS;
    }
    ~ParsedURI() { uriFreeUriMembersA(&uri_); }
    ParsedURI(const ParsedURI&) = delete;
    ParsedURI& operator=(const ParsedURI&) = delete;

    bool valid() const { return valid_; }
    std::string_view host() const { return textOf(uri_.hostText); }

    // Percent-decoded, one entry per segment. Empty segments (from "//" or a trailing "/") are
    // structure, not names; a decoded "%2F" stays inside its segment and fails the name rule later.
    std::vector<std::string> pathComponents() const
    {
        std::vector<std::string> components;
        for (const UriPathSegmentA* segment = uri_.pathHead; segment != nullptr; segment = segment->next) {
            std::string_view raw = textOf(segment->text);
            if (!raw.empty())
                components.push_back(percentDecoded(raw));
        }
        return components;
    }

private:
    UriUriA uri_{};
    bool valid_ = false;
};

} // namespace

bool RepoSlug::isValidHost(std::string_view host)
{
    constexpr std::size_t maxHostLength = 253;
    if (host.empty() || host.size() > maxHostLength)
        return false;
    std::size_t labelStart = 0;
    for (std::size_t index = 0; index <= host.size(); ++index) {
        if (index < host.size() && host[index] != '.') {
            const char c = host[index];
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
                return false;
            continue;
        }
        // A label: not empty, no hyphen at either end (so no host reads as an option).
        if (index == labelStart || host[labelStart] == '-' || host[index - 1] == '-')
            return false;
        labelStart = index + 1;
    }
    return true;
}

std::optional<RepoSlug> RepoSlug::make(std::string_view owner, std::string_view repo, std::string_view host)
{
    std::string lowerHost = asciiLowercased(host);
    if (!StrictPatterns::isValidOwnerOrRepoComponent(owner) || !StrictPatterns::isValidOwnerOrRepoComponent(repo)
        || !isValidHost(lowerHost))
        return std::nullopt;
    return RepoSlug(std::string(owner), std::string(repo), std::move(lowerHost));
}

std::optional<RepoSlug> RepoSlug::fromGitHubURL(std::string_view gitHubURLString)
{
    ParsedURI uri(gitHubURLString);
    if (!uri.valid() || uri.host().empty())
        return std::nullopt;
    std::vector<std::string> components = uri.pathComponents();
    if (components.size() < 2)
        return std::nullopt;
    std::string repo = components[1];
    if (repo.ends_with(".git"))
        repo.resize(repo.size() - 4); // once: "tools.git.git" keeps one ".git"
    return make(components[0], repo, uri.host());
}

} // namespace corvane
