#pragma once

#include <string_view>

// The names the runner gives its programs and folders, apart from the rules over them
// (RunnerFolderLayout.h), for the many places that only need a name.
namespace corvane::RunnerFolderLayout {

// The runner's two programs in its "bin" folder: the listener, which waits for jobs, and the worker
// it starts for each job.
inline constexpr std::string_view listenerProgramName = "Runner.Listener";
inline constexpr std::string_view workerProgramName = "Runner.Worker";

// The folder of the runner's logs, beside "bin".
inline constexpr std::string_view diagFolderName = "_diag";
// The work folder of a runner whose configuration names none.
inline constexpr std::string_view defaultWorkFolderName = "_work";

} // namespace corvane::RunnerFolderLayout
