#pragma once

#include "Scenario.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace corvane::sim {

// Lays one runner folder as GitHub's runner leaves it: "bin" with Runner.Listener and
// Runner.Worker, "externals", the scripts, ".env" and ".path", "_diag" with logs named in time
// order, and "_work" with "_tool", "_actions", "_temp", "_PipelineMapping" and a checkout, sized
// as `spec` says. `tools` holds the sandbox's program, which the runner's programs are links (or,
// with `copyPrograms`, copies) of. Registration files are written separately.
void layRunnerFolder(const std::filesystem::path& root, const RunnerSpec& spec, const std::filesystem::path& tools,
                     bool copyPrograms, std::time_t now);

// A repository's checkout in the work folder as the runner lays it, "REPO/REPO" (the repository's
// name twice) with a README and a git HEAD on `branch`, and the "_PipelineMapping" entry naming
// it; the checkout's path. Both the builder and a job's worker lay it.
std::filesystem::path layCheckout(const std::filesystem::path& work, const std::string& repo, const std::string& branch);

// `text` as one word for a POSIX shell.
std::string shellQuoted(const std::string& text);

// The svc.sh, config.sh, run.sh and runsvc.sh wrappers.
void writeRunnerScripts(const std::filesystem::path& root, const std::filesystem::path& simProgram);

} // namespace corvane::sim
