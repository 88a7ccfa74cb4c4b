#include "config/GitHubHost.h"
#include "config/RepoSlug.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

struct Slug { std::string owner; std::string repo; };

TEST(RepoSlug, FromGitHubURL)
{
    const std::string base(GitHubWebBaseURL);
    struct Row { std::string url; std::optional<Slug> expected; };
    for (const Row& row : std::vector<Row>{
             {base + "octo-org/build-tools", Slug{"octo-org", "build-tools"}},
             {base + "octo-org/build-tools/", Slug{"octo-org", "build-tools"}},
             {base + "octo-org/build-tools.git", Slug{"octo-org", "build-tools"}},
             {base + "octo-org/build-tools/tree/main", Slug{"octo-org", "build-tools"}},
             {base + "octo-org/tools.git.git", Slug{"octo-org", "tools.git"}},
             {base + "octo-org//build-tools", Slug{"octo-org", "build-tools"}},
             {"https://GitHub.COM/octo-org/build-tools", Slug{"octo-org", "build-tools"}},
             {"http://user:pw@github.com:8443/octo-org/build-tools?x=1#frag", Slug{"octo-org", "build-tools"}},
             {"ssh://github.com/octo-org/build-tools", Slug{"octo-org", "build-tools"}},
             {base + "octo%2Dorg/build%5Ftools", Slug{"octo-org", "build_tools"}},
             {base + "octo-org/.git", std::nullopt},
             {base + "octo-org", std::nullopt},
             {base + "octo-org/", std::nullopt},
             {base, std::nullopt},
             {"https://github.com", std::nullopt},
             {"https://gitlab.com/octo-org/build-tools", std::nullopt},
             {"https://github.com.evil.example/octo-org/build-tools", std::nullopt},
             {"https://evil.example/github.com/octo-org/build-tools", std::nullopt},
             {"https://www.github.com/octo-org/build-tools", std::nullopt},
             {"github.com/octo-org/build-tools", std::nullopt},
             {"not a url", std::nullopt},
             {"", std::nullopt},
             {"https://github.com/octo org/build-tools", std::nullopt},
             {base + "octo%20org/build-tools", std::nullopt},
             {base + "octo%2Forg/build-tools", std::nullopt},
             {base + "%2F/octo-org/build-tools", std::nullopt},
             {base + "octo-org/build%00tools", std::nullopt},
             {base + "octo-org/caf%C3%A9", std::nullopt},
             {base + "./build-tools", std::nullopt},
             {base + "octo-org/..", std::nullopt},
             {base + "octo-org/%2E%2E", std::nullopt},
             {base + "octo-org/..git", std::nullopt}, // becomes "."
             {base + "octo-org/build-tools;rm", std::nullopt},
         }) {
        auto slug = RepoSlug::fromGitHubURL(row.url);
        ASSERT_EQ(slug.has_value(), row.expected.has_value()) << row.url;
        if (slug) {
            EXPECT_EQ(slug->owner(), row.expected->owner) << row.url;
            EXPECT_EQ(slug->repo(), row.expected->repo) << row.url;
        }
    }
}

TEST(RepoSlug, MakeChecksBothParts)
{
    struct Row { std::string owner; std::string repo; bool valid; };
    for (const Row& row : std::vector<Row>{
             {"octo-org", "build-tools", true},
             {"o", "r.git", true}, // only URLs drop ".git"
             {"", "r", false},
             {"o", "", false},
             {"..", "r", false},
             {"o", ".", false},
             {"o/x", "r", false},
             {"o", "r x", false},
         }) {
        EXPECT_EQ(RepoSlug::make(row.owner, row.repo).has_value(), row.valid) << row.owner << " " << row.repo;
    }
    EXPECT_EQ(RepoSlug::make("octo-org", "build-tools")->fullName(), "octo-org/build-tools");
}

TEST(RepoSlug, EqualityAndHashingAreCaseSensitive)
{
    auto lower = *RepoSlug::make("octo", "tools");
    auto upper = *RepoSlug::make("Octo", "tools");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(lower, *RepoSlug::fromGitHubURL("https://github.com/octo/tools.git"));
    std::unordered_set<RepoSlug> set{lower, upper, *RepoSlug::make("octo", "tools")};
    EXPECT_EQ(set.size(), 2u);
}

} // namespace
} // namespace corvane
