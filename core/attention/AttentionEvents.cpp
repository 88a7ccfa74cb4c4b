/*
 * Compares the remembered episodes with the current snapshots and returns the notices due along
 * with the memory for the next call. It copies the previous memory, settles GitHub access first,
 * then passes each runner through nextForRunner, which appends to the same list of notices. The
 * caller has to hand the returned memory to the following call, or notices already given come up
 * again.
 */
#include "attention/AttentionEvents.h"

#include "attention/AttentionTexts.h"
#include "state/OfflineDeadline.h"

namespace corvane::AttentionEvents {
namespace {

// Updates one runner's episodes; `isNews` is false the first time a runner is seen.
RunnerEpisodes nextForRunner(const RunnerEpisodes& before, const RunnerSnapshot& runner, const Input& input,
                             bool isNews, std::vector<AttentionNotice>& notices)
{
    RunnerEpisodes after = before;
    if (runner.isRegisteredOnGitHub) {
        // A first answer of "not registered" is stored silently: an empty optional does not equal
        // true.
        if (isNews && before.registered == true && !*runner.isRegisteredOnGitHub)
            notices.push_back(AttentionTexts::dropped(runner));
        after.registered = runner.isRegisteredOnGitHub;
    }
    if (isNews && runner.crashLooping && !before.crashLooping)
        notices.push_back(AttentionTexts::crashLooping(runner));
    after.crashLooping = runner.crashLooping;

    after.stuckJobSince = runner.isStuck(input.now, input.stuckThresholdHours) ? runner.localState.busySince()
                                                                                : std::nullopt;
    // The start time identifies the job: after one from 10:00 was announced, a stuck one from
    // 13:00 differs and is announced too.
    if (isNews && after.stuckJobSince && after.stuckJobSince != before.stuckJobSince)
        notices.push_back(AttentionTexts::stuck(runner, input.now));

    if (!runner.localState.isOffline())
        after.offlineWarned = false;
    else if (!before.offlineWarned && OfflineDeadline::isPastWarning(runner, input.now)) {
        notices.push_back(AttentionTexts::offlineTooLong(runner, input.now));
        after.offlineWarned = true;
    }
    return after;
}

// Access counts as back only when GitHub answered; a failure that says nothing about access
// (the network, the rate limit) leaves it as it was.
bool nextAccessLost(bool before, const GitHubCheck& check, std::optional<AttentionNotice>& lostNotice)
{
    if (check.answered)
        return false;
    if (check.error)
        lostNotice = AttentionTexts::gitHubAccessLost(*check.error);
    return lostNotice.has_value() || before;
}

} // namespace

Step next(const Memory& previous, const Input& input)
{
    Step step{previous, {}};
    step.memory.started = true;
    std::optional<AttentionNotice> lostNotice;
    step.memory.gitHubAccessLost = nextAccessLost(previous.gitHubAccessLost, input.gitHub, lostNotice);
    // A failing check can build this notice each time, so the previous flag limits it to one. On
    // the first call the loss is only remembered.
    if (previous.started && lostNotice && !previous.gitHubAccessLost)
        step.notices.push_back(*lostNotice);

    for (const RunnerSnapshot& runner : input.runners) {
        auto known = previous.runners.find(runner.id);
        const bool isNews = previous.started && known != previous.runners.end();
        // The episodes read here belong to `previous`, so writing the new entry cannot change them
        // midway.
        step.memory.runners[runner.id]
            = nextForRunner(isNews ? known->second : RunnerEpisodes{}, runner, input, isNews, step.notices);
    }
    return step;
}

} // namespace corvane::AttentionEvents
