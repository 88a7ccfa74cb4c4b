#pragma once

#include "config/GitHubHost.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// A repository on a GitHub host: github.com, a GitHub Enterprise Server host or a *.ghe.com host.
// Owner and repository always pass the strict component rule; the host, lower-cased, is always a
// plain DNS name (letters, digits, hyphens between dots), so each is safe as a command argument.
class RepoSlug {
public:
    static std::optional<RepoSlug> make(std::string_view owner, std::string_view repo,
                                        std::string_view host = GitHubHost);
    // From a repository web URL, on the URL's host; none for organisation URLs and anything else.
    static std::optional<RepoSlug> fromGitHubURL(std::string_view gitHubURLString);
    // True for a host name a slug can carry.
    static bool isValidHost(std::string_view host);

    const std::string& owner() const { return owner_; }
    const std::string& repo() const { return repo_; }
    const std::string& host() const { return host_; }
    std::string fullName() const { return owner_ + "/" + repo_; }
    // The repository's web page on its host.
    std::string webURL() const { return "https://" + host_ + "/" + fullName(); }

    bool operator==(const RepoSlug&) const = default;

private:
    RepoSlug(std::string owner, std::string repo, std::string host)
        : owner_(std::move(owner)), repo_(std::move(repo)), host_(std::move(host)) {}
    std::string owner_;
    std::string repo_;
    std::string host_;
};

} // namespace corvane

template <>
struct std::hash<corvane::RepoSlug> {
    std::size_t operator()(const corvane::RepoSlug& slug) const noexcept
    {
        const std::hash<std::string> textHash;
        return (textHash(slug.owner()) * 31u ^ textHash(slug.repo())) * 31u ^ textHash(slug.host());
    }
};
