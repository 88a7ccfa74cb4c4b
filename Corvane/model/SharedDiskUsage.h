#pragma once

#include "common/Date.h"
#include "layout/DiskUsageBreakdown.h"
#include "model/BackgroundWork.h"

#include <vector>

namespace corvane {

struct CoordinatorCollaborators;

// The disk usage of each request, in order, on the calling thread: the shared cache's measurement
// where one may stand for the folder (same id, path and identity, younger than the freshness),
// else a measurement taken now and stamped `at`, which is then written to the shared cache.
// Failed measurements are left out; the previous entries stay.
std::vector<DiskMeasurement> reuseOrMeasure(const CoordinatorCollaborators& collaborators,
                                            const std::vector<DiskMeasurementRequest>& requests, Date at);

// Writes one measurement taken at `at` to the shared cache, when there is one and the folder's
// identity is known.
void shareMeasurement(const CoordinatorCollaborators& collaborators, const DiskMeasurementRequest& request,
                      const DiskUsageBreakdown& usage, Date at);

} // namespace corvane
