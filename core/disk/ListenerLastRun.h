#pragma once

#include "common/Date.h"
#include "filesystem/FileSystemReader.h"

#include <filesystem>
#include <optional>

namespace corvane {

// When a runner's listener last ran, as its own logs tell: the last write of the newest runner
// and worker logs in "_diag" (by the time in their names, as the cleanup rules pick them). The
// listener writes its log from start to exit and the worker its log through a job, so the later
// of the two last writes is at or shortly before the moment the runner stopped talking to GitHub.
// Nothing when "_diag" cannot be listed or holds no log of the runner's form (a runner that never
// ran, or whose logs were cleaned by hand). One listing and at most two lstat calls, no walk.
std::optional<Date> listenerLastRanAt(const FileSystemReader& fileReader, const std::filesystem::path& rootURL);

} // namespace corvane
