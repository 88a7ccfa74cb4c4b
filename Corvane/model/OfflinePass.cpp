// Since when each stopped runner has been offline: read from its logs once per full refresh, in
// the background, and carried on the snapshots only while the runner stays offline.
#include "model/PopoverViewModel.h"

#include "disk/ListenerLastRun.h"
#include "model/CoordinatorCaches.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace corvane {
namespace {

struct OfflineRead {
    std::string id;
    std::filesystem::path rootURL;
    std::optional<Date> lastRanAt;
};

std::vector<OfflineRead> readEach(const FileSystemReader& fileReader, std::vector<OfflineRead> reads)
{
    for (OfflineRead& read : reads)
        read.lastRanAt = listenerLastRanAt(fileReader, read.rootURL);
    return reads;
}

} // namespace

std::optional<Date> PopoverViewModel::offlineSinceForRebuild(const std::string& id, const LocalRunnerState& state)
{
    // A time read before the runner ran again would say it has been offline since long ago.
    if (!state.isOffline()) {
        caches_->offlineSince.erase(id);
        return std::nullopt;
    }
    return CoordinatorCaches::lookUp(caches_->offlineSince, id);
}

QCoro::Task<> PopoverViewModel::readOfflineTimes()
{
    QPointer<PopoverViewModel> self(this);
    const auto c = collaborators_;
    std::vector<OfflineRead> reads;
    for (const RunnerSnapshot& runner : runners_)
        if (runner.localState.isOffline() && !runner.issue)
            reads.push_back({runner.id, runner.rootURL, std::nullopt});
    if (reads.empty())
        co_return;
    // Named before it is awaited: GCC 12 destroys a temporary lambda's captures twice otherwise.
    QFuture<std::vector<OfflineRead>> reading
        = QtConcurrent::run([c, reads] { return readEach(*c->fileReader, reads); });
    const std::vector<OfflineRead> done = co_await reading;
    if (!self)
        co_return;
    for (const OfflineRead& read : done) {
        if (read.lastRanAt)
            caches_->offlineSince[read.id] = *read.lastRanAt;
        else
            caches_->offlineSince.erase(read.id);
    }
}

} // namespace corvane
