#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// An owner/repository pair; both parts always pass the strict component rule.
class RepoSlug {
public:
    static std::optional<RepoSlug> make(std::string_view owner, std::string_view repo);
    // From a repository web URL on GitHubHost; none for organisation URLs and anything else.
    static std::optional<RepoSlug> fromGitHubURL(std::string_view gitHubURLString);

    const std::string& owner() const { return owner_; }
    const std::string& repo() const { return repo_; }
    std::string fullName() const { return owner_ + "/" + repo_; }

    bool operator==(const RepoSlug&) const = default;

private:
    RepoSlug(std::string owner, std::string repo) : owner_(std::move(owner)), repo_(std::move(repo)) {}
    std::string owner_;
    std::string repo_;
};

} // namespace corvane

template <>
struct std::hash<corvane::RepoSlug> {
    std::size_t operator()(const corvane::RepoSlug& slug) const noexcept
    {
        return std::hash<std::string>{}(slug.owner()) * 31u ^ std::hash<std::string>{}(slug.repo());
    }
};
