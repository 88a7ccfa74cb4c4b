#pragma once

#include <optional>
#include <string>

namespace corvane {

// One notification to show the user, in words, with what clicking it does.
struct AttentionNotice {
    enum class Kind { droppedByGitHub, stuckJob, crashLooping, gitHubAccessLost, offlineTooLong };
    // What the notification's button does; clicking the notification itself always opens the
    // popover, at the runner when there is one.
    enum class Action { showRunner, reinstate, startService };

    Kind kind = Kind::droppedByGitHub;
    std::optional<std::string> runnerID; // absent for GitHub access, which concerns no one runner
    std::string summary;
    std::string body;
    Action action = Action::showRunner;
    std::string actionLabel;

    bool operator==(const AttentionNotice&) const = default;
};

} // namespace corvane
