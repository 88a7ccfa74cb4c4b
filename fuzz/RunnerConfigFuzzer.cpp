// ".runner" is written by the runner's configuration script and may be damaged or hostile; its work
// folder decides what a clean may empty.
#include "FuzzSupport.h"

#include "config/RunnerConfig.h"
#include "filesystem/RunnerCoreError.h"
#include "layout/RunnerFolderLayout.h"

using namespace corvane;
using fuzzing::require;

namespace {

// A work folder a clean may empty is one plain folder name, never one of the runner's own.
void requireWorkFolderRule(const std::string& workFolder)
{
    if (RunnerFolderLayout::workFolderProblem(workFolder))
        return;
    require(!workFolder.empty() && workFolder != "." && workFolder != ".." && workFolder.find('/') == std::string::npos,
            "a cleanable work folder is one plain folder name");
    require(!fuzzing::isRunnersOwnEntryName(workFolder), "a cleanable work folder is none of the runner's own entries");
    for (unsigned char c : workFolder)
        require(c >= 0x20 && c != 0x7f, "a cleanable work folder has no control character");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RunnerConfig config;
    try {
        config = RunnerConfig::parse({data, size});
    } catch (const RunnerCoreError& error) {
        require(error == RunnerCoreError::invalidJSON(), "a bad .runner fails with invalidJSON only");
        return 0;
    }
    // What decoded encodes to a file that decodes to the same record.
    require(RunnerConfig::parse(fuzzing::bytesOf(config.encode())) == config, ".runner encodes back to itself");
    config.repoSlug();
    requireWorkFolderRule(config.workFolder);
    return 0;
}
