#pragma once

#include "attention/AttentionNotice.h"
#include "common/Date.h"
#include "github/GitHubError.h"
#include "state/RunnerSnapshot.h"

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Which notifications to send, each once per episode: a runner that stays dropped is announced
// once, and again only after it came back and was dropped anew. What is already so when a runner
// is first seen is not announced (it is not news), except the offline warning, which is the one
// event a user starting Corvane needs to hear about anyway.
namespace corvane::AttentionEvents {

// What is remembered of one runner, by its id.
struct RunnerEpisodes {
    std::optional<bool> registered; // the last answer GitHub gave; kept while GitHub cannot say
    bool crashLooping = false;
    std::optional<Date> stuckJobSince; // the start of the job last seen stuck: another job is news
    bool offlineWarned = false;

    bool operator==(const RunnerEpisodes&) const = default;
};

struct Memory {
    bool gitHubAccessLost = false;
    bool started = false;
    // Runners out of sight keep their entry, so a discovery that misses one for a moment does
    // not restart its episodes.
    std::map<std::string, RunnerEpisodes> runners;

    bool operator==(const Memory&) const = default;
};

// How the last GitHub check ended: answered, failed with an error, or not made.
struct GitHubCheck {
    bool answered = false;
    std::optional<GitHubError> error;
};

struct Input {
    std::span<const RunnerSnapshot> runners;
    GitHubCheck gitHub;
    Date now;
    double stuckThresholdHours = 2;
};

struct Step {
    Memory memory;
    std::vector<AttentionNotice> notices;
};

// The notices for this picture of the machine, and what to remember for the next one.
Step next(const Memory& previous, const Input& input);

} // namespace corvane::AttentionEvents
