/*
 * Checks how a repository identity is obtained, either parsed from a URL or made from separate
 * parts, and how two identities compare. Parsing takes the host and the first two path segments,
 * cleans them up and yields an empty optional when a part is not acceptable. Making applies the
 * checks without the URL clean-up. Equality and hashing cover owner, repository and host, so
 * results from both routes can share one set.
 */
#include "config/GitHubHost.h"
#include "config/RepoSlug.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace corvane {
namespace {

// Plain expected values, kept apart from RepoSlug so that the expectation does not pass through
// the checks under test. Rows that name no host expect github.com.
struct Slug {
    std::string owner;
    std::string repo;
    std::string host = "github.com";
};

TEST(RepoSlug, FromGitHubURL)
{
    // The rows append the owner directly, so this constant has to end with a slash.
    const std::string base(GitHubWebBaseURL);
    struct Row { std::string url; std::optional<Slug> expected; };
    // Only one ".git" is dropped, so "tools.git.git" leaves "tools.git", and "..git" leaves ".",
    // which is refused. Path segments are checked after percent-decoding: "%2E%2E" is refused as
    // "..", and "%2F" does not split a segment but makes it invalid. The host is not decoded, so
    // "ghe%2Eexample.com" is refused. User info, port, query, fragment and further segments are
    // ignored, and the host is lowercased.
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
             {"https://gitlab.com/octo-org/build-tools", Slug{"octo-org", "build-tools", "gitlab.com"}},
             {"https://github.com.evil.example/octo-org/build-tools", Slug{"octo-org", "build-tools", "github.com.evil.example"}},
             {"https://evil.example/github.com/octo-org/build-tools", Slug{"github.com", "octo-org", "evil.example"}},
             {"https://GHE.Example.COM/corp/app", Slug{"corp", "app", "ghe.example.com"}},
             {"https://octo.ghe.com/corp/app.git", Slug{"corp", "app", "octo.ghe.com"}},
             {"https://10.0.0.5/corp/app", Slug{"corp", "app", "10.0.0.5"}},
             {"https://-ghe.example.com/corp/app", std::nullopt},
             {"https://ghe-.example.com/corp/app", std::nullopt},
             {"https://ghe..example.com/corp/app", std::nullopt},
             {"https://ghe_example.com/corp/app", std::nullopt},
             {"https://ghe%2Eexample.com/corp/app", std::nullopt},
             {"https://[::1]/corp/app", std::nullopt},
             {"file:///corp/app", std::nullopt},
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
        // This has to be an ASSERT: the lines below dereference row.expected, which is only sound
        // when both sides agree on having a value. A mismatch ends the test, so later rows are not
        // tried.
        ASSERT_EQ(slug.has_value(), row.expected.has_value()) << row.url;
        if (slug) {
            EXPECT_EQ(slug->owner(), row.expected->owner) << row.url;
            EXPECT_EQ(slug->repo(), row.expected->repo) << row.url;
            EXPECT_EQ(slug->host(), row.expected->host) << row.url;
        }
    }
}

TEST(RepoSlug, MakeChecksOwnerAndRepository)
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
        // The same ".git" ending that parsing removes is kept here, so "r.git" is a valid name of
        // its own.
        EXPECT_EQ(RepoSlug::make(row.owner, row.repo).has_value(), row.valid) << row.owner << " " << row.repo;
    }
    EXPECT_EQ(RepoSlug::make("octo-org", "build-tools")->fullName(), "octo-org/build-tools");
    EXPECT_EQ(RepoSlug::make("octo-org", "build-tools")->webURL(), "https://github.com/octo-org/build-tools");
    EXPECT_EQ(RepoSlug::make("corp", "app", "ghe.example.com")->webURL(), "https://ghe.example.com/corp/app");
    // A host passed explicitly is checked too, and an empty one is refused, not replaced by the
    // default.
    EXPECT_FALSE(RepoSlug::make("corp", "app", "-x"));
    EXPECT_FALSE(RepoSlug::make("corp", "app", ""));
}

TEST(RepoSlug, EqualityAndHashingAreCaseSensitive)
{
    auto lower = *RepoSlug::make("octo", "tools");
    auto upper = *RepoSlug::make("Octo", "tools");
    EXPECT_NE(lower, upper);
    // The parsed URL loses its ".git" and so equals the slug made from plain parts.
    EXPECT_EQ(lower, *RepoSlug::fromGitHubURL("https://github.com/octo/tools.git"));
    const auto enterprise = *RepoSlug::make("octo", "tools", "ghe.example.com");
    EXPECT_NE(lower, enterprise); // the same name on another host is another repository
    std::unordered_set<RepoSlug> set{lower, upper, *RepoSlug::make("octo", "tools"), enterprise};
    // Four values go in, but the third repeats lower, which leaves three. This relies on equal
    // slugs having equal hashes.
    EXPECT_EQ(set.size(), 3u);
}

} // namespace
} // namespace corvane
