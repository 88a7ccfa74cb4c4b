/*
 * Answers disk usage requests from stored records where one can be reused, and measures the folder
 * otherwise. The store is loaded once for the whole batch, and new measurements are gathered and
 * written back in one call at the end. A request without an identity can neither match a record
 * nor become one, so it is measured every time.
 */
#include "model/SharedDiskUsage.h"

#include "disk/DiskUsageMeasurer.h"
#include "model/CoordinatorCollaborators.h"
#include "services/DiskUsageCacheStore.h"

namespace corvane {
namespace {

std::optional<DiskUsageRecord> recordOf(const DiskMeasurementRequest& request, const DiskUsageBreakdown& usage, Date at)
{
    if (!request.identity)
        return std::nullopt;
    return DiskUsageRecord{request.id, request.rootURL, request.workFolderName, *request.identity, at, usage};
}

std::optional<DiskUsageCacheEntry> storedEntry(const std::vector<DiskUsageRecord>& stored,
                                               const DiskMeasurementRequest& request, Date at)
{
    if (!request.identity)
        return std::nullopt;
    auto record = DiskUsageCacheFile::reusable(stored, request.id, request.rootURL, request.workFolderName,
                                                *request.identity, at);
    // Keeps the time of the original measurement rather than the current one, so reuse does not
    // make an old value look fresh.
    return record ? std::optional(DiskUsageCacheEntry{record->measuredAt, record->usage}) : std::nullopt;
}

} // namespace

std::vector<DiskMeasurement> reuseOrMeasure(const CoordinatorCollaborators& collaborators,
                                            const std::vector<DiskMeasurementRequest>& requests, Date at)
{
    const auto& store = collaborators.diskUsageStore;
    // With reuse turned off the list is empty and every request is measured, yet the new results
    // are still recorded below.
    const std::vector<DiskUsageRecord> stored
        = store && collaborators.reuseStoredDiskUsage ? store->load() : std::vector<DiskUsageRecord>();
    std::vector<DiskMeasurement> results;
    std::vector<DiskUsageRecord> measured;
    for (const DiskMeasurementRequest& request : requests) {
        if (auto entry = storedEntry(stored, request, at)) {
            results.emplace_back(request.id, *entry);
            continue;
        }
        try {
            const DiskUsageBreakdown usage = collaborators.diskMeasurer->measure(request.rootURL, request.workFolderName);
            results.emplace_back(request.id, DiskUsageCacheEntry{at, usage});
            // The result is already in the answer; a missing identity only keeps it out of the
            // store.
            if (auto record = recordOf(request, usage, at))
                measured.push_back(*record);
        } catch (const std::exception&) {
            // dropped: the previous entry stays
        }
    }
    // A cache that cannot be written costs only a measurement next time.
    if (store && !measured.empty())
        store->record(measured, at);
    return results;
}

void shareMeasurement(const CoordinatorCollaborators& collaborators, const DiskMeasurementRequest& request,
                      const DiskUsageBreakdown& usage, Date at)
{
    if (auto record = recordOf(request, usage, at); record && collaborators.diskUsageStore)
        collaborators.diskUsageStore->record({*record}, at);
}

} // namespace corvane
