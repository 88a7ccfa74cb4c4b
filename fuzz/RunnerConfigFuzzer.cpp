// ".runner" is written by the runner's configuration script and may be damaged or hostile.
#include "FuzzSupport.h"

#include "config/RunnerConfig.h"
#include "filesystem/RunnerCoreError.h"

using namespace corvane;
using fuzzing::require;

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
    return 0;
}
