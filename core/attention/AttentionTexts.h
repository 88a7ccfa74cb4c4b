#pragma once

#include "attention/AttentionNotice.h"
#include "common/Date.h"
#include "github/GitHubError.h"
#include "state/RunnerSnapshot.h"

#include <optional>

// The notifications' words. Names and job titles come from outside and are made one line.
namespace corvane::AttentionTexts {

AttentionNotice dropped(const RunnerSnapshot& runner);
AttentionNotice stuck(const RunnerSnapshot& runner, Date now);
AttentionNotice crashLooping(const RunnerSnapshot& runner);
AttentionNotice offlineTooLong(const RunnerSnapshot& runner, Date now);
// Nothing for a failure that does not take the access away (the network, the rate limit).
std::optional<AttentionNotice> gitHubAccessLost(const GitHubError& error);

} // namespace corvane::AttentionTexts
