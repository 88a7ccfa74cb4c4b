// The gh stand-in: "auth status --hostname HOST" and "api" with exactly the argument lists the
// application builds, answered from the simulated GitHub's state file in GitHub's JSON shapes, or
// with gh's failure texts and exit codes where the state asks for them. Any other argument list is
// refused, so a wrong command plan fails loudly.

#include "GhFailures.h"
#include "GitHubStore.h"
#include "SimError.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using nlohmann::json;

namespace corvane::sim {

namespace {

constexpr const char* versionHeader = "X-GitHub-Api-Version: 2022-11-28";
constexpr int unexpectedArguments = 2;

// A page of a list: GitHub's default size unless the request asks for another.
struct Page {
    static constexpr int defaultPerPage = 30;
    static constexpr int maxPerPage = 100;
    int perPage = defaultPerPage;
    int number = 1;
};

// One API request the stand-in understands.
struct Request {
    std::string host;
    std::string repo;     // owner/repo
    std::string endpoint; // "runners", "runner", "runs", "jobs", "registration-token", "remove-token"
    std::int64_t runId = 0; // of "jobs"; the runner's id for "runner"
    bool paginate = false;
    Page page;
};

const std::regex getPath(
    R"(repos/([A-Za-z0-9._-]+/[A-Za-z0-9._-]+)/actions/(runners|runners/([0-9]{1,18})|runs\?status=in_progress|runs/([0-9]{1,18})/jobs))");
const std::regex postPath(R"(repos/([A-Za-z0-9._-]+/[A-Za-z0-9._-]+)/actions/runners/(registration-token|remove-token))");

std::optional<Request> parseApi(const std::vector<std::string>& args)
{
    bool post = args.size() == 8 && args[1] == "-X" && args[2] == "POST";
    bool paginate = !post && args.size() == 7 && args[1] == "--paginate";
    size_t at = post ? 3 : paginate ? 2 : 1;
    if (args.size() != (post ? 8u : paginate ? 7u : 6u) || args[at] != "--hostname" || args[at + 2] != "-H"
        || args[at + 3] != versionHeader)
        return std::nullopt;
    std::smatch match;
    const std::string& path = args[at + 4];
    if (!std::regex_match(path, match, post ? postPath : getPath))
        return std::nullopt;
    // Only the runner list is read with --paginate; gh then asks for 100 a page.
    if (paginate && match[2].str() != "runners")
        return std::nullopt;
    Request request{args[at + 1], match[1].str(), match[2].str(), 0, paginate,
                    Page{paginate ? Page::maxPerPage : Page::defaultPerPage, 1}};
    if (!post && request.endpoint.rfind("runs?", 0) == 0)
        request.endpoint = "runs";
    else if (!post && match[3].matched) {
        request.endpoint = "runner";
        request.runId = std::stoll(match[3].str());
    } else if (!post && request.endpoint != "runners") {
        request.endpoint = "jobs";
        request.runId = std::stoll(match[4].str());
    }
    return request;
}

int emit(const GhOutcome& outcome)
{
    if (outcome.hangSeconds > 0)
        ::sleep(static_cast<unsigned>(outcome.hangSeconds));
    std::fputs(outcome.out.c_str(), stdout);
    std::fputs(outcome.err.c_str(), stderr);
    return outcome.exitCode;
}

// The failure the state asks for, most specific first; a limited one counts down and ends.
std::optional<std::string> takeFailure(json& state, const std::string& repo, const std::string& endpoint)
{
    auto& failures = state["failures"];
    for (const std::string& scope : {repo, std::string("*")}) {
        for (const std::string& which : {endpoint, std::string("*")}) {
            if (!failures.contains(scope) || !failures[scope].contains(which))
                continue;
            json& failure = failures[scope][which];
            if (failure.is_string())
                return failure.get<std::string>();
            std::string kind = failure.value("kind", "");
            int times = failure.value("times", 1) - 1;
            if (times <= 0)
                failures[scope].erase(which);
            else
                failure["times"] = times;
            return kind;
        }
    }
    return std::nullopt;
}

std::string documentationFor(const std::string& endpoint)
{
    if (endpoint == "runs")
        return "https://docs.github.com/rest/actions/workflow-runs#list-workflow-runs-for-a-repository";
    if (endpoint == "jobs")
        return "https://docs.github.com/rest/actions/workflow-jobs#list-jobs-for-a-workflow-run";
    if (endpoint == "runner")
        return "https://docs.github.com/rest/actions/self-hosted-runners#get-a-self-hosted-runner-for-a-repository";
    return "https://docs.github.com/rest/actions/self-hosted-runners#list-self-hosted-runners-for-a-repository";
}

// One page as GitHub's API sends it: 30 runners unless asked, at most 100, counted from page 1.
// The second value is whether a Link to a next page goes with it.
std::pair<json, bool> runnersPage(json& repo, const Page& page)
{
    const json& all = repo["runners"];
    const std::size_t perPage = static_cast<std::size_t>(std::clamp(page.perPage, 1, Page::maxPerPage));
    const std::size_t first = static_cast<std::size_t>(std::max(page.number, 1) - 1) * perPage;
    json runners = json::array();
    for (std::size_t index = first; index < all.size() && index < first + perPage; ++index)
        runners.push_back(github::apiRunner(all[index]));
    return {{{"total_count", all.size()}, {"runners", runners}}, first + perPage < all.size()};
}

// Without --paginate the one page asked for; with it every page from the first, each document
// printed right after the one before, as gh does while a page links to a next one.
std::string runnersAnswer(json& repo, const Request& request)
{
    if (!request.paginate)
        return runnersPage(repo, request.page).first.dump();
    std::string out;
    Page page = request.page;
    for (bool more = true; more; ++page.number) {
        auto [document, next] = runnersPage(repo, page);
        out += document.dump();
        more = next;
    }
    return out;
}

json runsAnswer(json& repo)
{
    json runs = json::array();
    for (const auto& run : repo["runs"])
        if (run.value("status", "") == "in_progress") {
            json listed = run;
            listed.erase("jobs");
            runs.push_back(listed);
        }
    return {{"total_count", runs.size()}, {"workflow_runs", runs}};
}

// GitHub answers 404 for an id it does not have (a runner it deleted).
std::optional<json> runnerAnswer(json& repo, std::int64_t runnerId)
{
    for (const auto& runner : repo["runners"])
        if (runner.value("id", std::int64_t{0}) == runnerId)
            return github::apiRunner(runner);
    return std::nullopt;
}

std::optional<json> jobsAnswer(json& repo, std::int64_t runId)
{
    for (const auto& run : repo["runs"])
        if (run.value("id", std::int64_t{0}) == runId)
            return json{{"total_count", run["jobs"].size()}, {"jobs", run["jobs"]}};
    return std::nullopt;
}

GhOutcome answer(json& state, const Request& request)
{
    if (!state["auth"].value("signedIn", true) || request.host != state.value("host", "github.com"))
        return apiFailure("signedOut", request.host, "");
    if (auto kind = takeFailure(state, request.repo, request.endpoint))
        return apiFailure(*kind, request.host, documentationFor(request.endpoint));
    json* repo = github::findRepo(state, request.repo);
    if (repo == nullptr)
        return apiFailure("notFound", request.host, documentationFor(request.endpoint));
    if (request.endpoint == "runners")
        return {0, runnersAnswer(*repo, request), "", 0};
    if (request.endpoint == "runner") {
        auto runner = runnerAnswer(*repo, request.runId);
        return runner ? GhOutcome{0, runner->dump(), "", 0} : apiFailure("notFound", request.host, documentationFor("runner"));
    }
    if (request.endpoint == "runs")
        return {0, runsAnswer(*repo).dump(), "", 0};
    if (request.endpoint == "jobs") {
        auto jobs = jobsAnswer(*repo, request.runId);
        return jobs ? GhOutcome{0, jobs->dump(), "", 0} : apiFailure("notFound", request.host, documentationFor("jobs"));
    }
    std::string purpose = request.endpoint == "registration-token" ? "registration" : "remove";
    return {0, github::issueToken(state, request.repo, purpose).dump(), "", 0};
}

GhOutcome authStatus(json& state, const std::string& host)
{
    std::string user = state["auth"].value("user", "octocat");
    if (!state["auth"].value("signedIn", true))
        return authFailure("signedOut", host, user);
    if (host != state.value("host", "github.com"))
        return {1, "", "You are not logged into any accounts on " + host + "\n", 0};
    if (auto kind = takeFailure(state, "*", "auth"))
        return authFailure(*kind, host, user);
    return {0, host + "\n  \u2713 Logged in to " + host + " account " + user + " (keyring)\n"
               "  - Active account: true\n  - Git operations protocol: https\n"
               "  - Token: gho_************************************\n"
               "  - Token scopes: 'gist', 'read:org', 'repo', 'workflow'\n", "", 0};
}

int refuse(const std::vector<std::string>& args)
{
    std::fprintf(stderr, "gh (simulated): unexpected argument list %s\n", json(args).dump().c_str());
    return unexpectedArguments;
}

} // namespace

int ghMain(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool auth = args.size() == 4 && args[0] == "auth" && args[1] == "status" && args[2] == "--hostname";
    std::optional<Request> request = !args.empty() && args[0] == "api" ? parseApi(args) : std::nullopt;
    if (!auth && !request)
        return refuse(args);
    try {
        GitHubStore store(SandboxPaths::ofCurrentProgram());
        // Decide under the lock, answer after it: a hang must not hold the state.
        GhOutcome outcome = store.update([&](json& state) { return auth ? authStatus(state, args[3]) : answer(state, *request); });
        return emit(outcome);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "gh (simulated): %s\n", error.what());
        return 1;
    }
}

} // namespace corvane::sim
