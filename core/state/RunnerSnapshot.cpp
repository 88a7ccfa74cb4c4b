#include "state/RunnerSnapshot.h"

#include "state/NameCollation.h"

#include <algorithm>
#include <tuple>

namespace corvane {
namespace {

struct SortEntry {
    const RunnerSnapshot* snapshot;
    int rank;
    std::optional<Date> busySince;
    std::string nameKey;
};

bool byName(const SortEntry& a, const SortEntry& b)
{
    return a.nameKey < b.nameKey;
}

bool byJobStart(const SortEntry& a, const SortEntry& b)
{
    return std::tie(*a.busySince, a.nameKey) < std::tie(*b.busySince, b.nameKey);
}

// One rank's runners: busy ones by job start, the others by name. A single comparator taking the
// start for two busy runners and the name otherwise is not transitive (busy A before busy B by
// start, B before idle C by name, C before A by name), which no sort may be given. So the two
// lists are ordered apart and merged by name, which keeps every pair the rules can order at all.
void appendRank(std::span<SortEntry> group, std::vector<RunnerSnapshot>& sorted)
{
    auto othersBegin = std::stable_partition(group.begin(), group.end(),
                                             [](const SortEntry& entry) { return entry.busySince.has_value(); });
    std::sort(group.begin(), othersBegin, byJobStart);
    std::sort(othersBegin, group.end(), byName);
    auto busy = group.begin();
    auto other = othersBegin;
    while (busy != othersBegin || other != group.end()) {
        bool takeBusy = other == group.end() || (busy != othersBegin && !byName(*other, *busy));
        sorted.push_back(*(takeBusy ? busy++ : other++)->snapshot);
    }
}

} // namespace

bool RunnerSnapshot::isStuck(Date now, double thresholdHours) const
{
    auto since = localState.busySince();
    return since && secondsBetween(*since, now) >= thresholdHours * 3600.0;
}

int RunnerSnapshot::severityRank(Date now, double stuckThresholdHours) const
{
    if (isUnregistered())
        return 0;
    if (crashLooping)
        return 1;
    if (isStuck(now, stuckThresholdHours))
        return 2;
    if (issue)
        return 3;
    if (localState.isBusy())
        return 4;
    if (localState.isOffline())
        return 5;
    return startedByHand ? 6 : 7;
}

std::vector<RunnerSnapshot> RunnerSnapshot::sortedWorstFirst(std::span<const RunnerSnapshot> snapshots, Date now,
                                                             double stuckThresholdHours)
{
    std::vector<SortEntry> entries;
    entries.reserve(snapshots.size());
    for (const RunnerSnapshot& snapshot : snapshots)
        entries.push_back({&snapshot, snapshot.severityRank(now, stuckThresholdHours), snapshot.localState.busySince(),
                           NameCollation::sortKey(snapshot.name)});
    std::ranges::stable_sort(entries, {}, &SortEntry::rank);

    std::vector<RunnerSnapshot> sorted;
    sorted.reserve(snapshots.size());
    for (auto first = entries.begin(); first != entries.end();) {
        auto last = std::find_if(first, entries.end(), [&](const SortEntry& entry) { return entry.rank != first->rank; });
        appendRank({first, last}, sorted);
        first = last;
    }
    return sorted;
}

RunnerSnapshot RunnerSnapshot::stub(std::string id, std::optional<std::string> name, LocalRunnerState state,
                                    bool crashLooping)
{
    RunnerSnapshot snapshot;
    snapshot.name = name ? std::move(*name) : id;
    snapshot.repoSlug = RepoSlug::make("owner", "repo");
    snapshot.rootURL = "/tmp/" + id;
    snapshot.id = std::move(id);
    snapshot.localState = state;
    snapshot.crashLooping = crashLooping;
    return snapshot;
}

} // namespace corvane
