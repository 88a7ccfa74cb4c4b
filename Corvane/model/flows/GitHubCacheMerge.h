#pragma once

#include "config/RepoSlug.h"
#include "model/CoordinatorCaches.h"
#include "model/flows/GitHubPassFlow.h"
#include "state/RunnerSnapshot.h"

#include <vector>

namespace corvane::flows {

// How what GitHub answered enters the coordinator's caches, for the runners shown when the
// answer is applied. Entries of runners whose repository was not asked stay as they were.

// Each runner of an asked repository gets the state its list gives it (by agent id, else by
// name), the labels GitHub reported when there were some, and its job title when there was one.
void mergeGitHubAnswers(const std::vector<RunnerSnapshot>& runners, const std::vector<RepositoryAnswer>& answers,
                        CoordinatorCaches& caches);

// Each runner of `repository` whose agent id has a title gets it; the others keep theirs.
void mergeJobTitles(const std::vector<RunnerSnapshot>& runners, const RepoSlug& repository, const JobTitles& titles,
                    CoordinatorCaches& caches);

// Remembers the job each busy runner of `repository` runs as asked about, so it is asked once.
void noteTitlesAsked(const std::vector<RunnerSnapshot>& runners, const RepoSlug& repository, CoordinatorCaches& caches);

// The repositories with a busy runner that shows no title and whose job was not asked about yet.
std::vector<RepoSlug> repositoriesWithNewJobs(const std::vector<RunnerSnapshot>& runners,
                                              const CoordinatorCaches& caches);

// The runners with what the caches know of GitHub: their job titles and registrations.
std::vector<RunnerSnapshot> withGitHubCaches(std::vector<RunnerSnapshot> runners, const CoordinatorCaches& caches);

} // namespace corvane::flows
