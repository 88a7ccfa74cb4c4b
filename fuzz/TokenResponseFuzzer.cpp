// The answer of GitHub's token requests, as gh prints it.
#include "FuzzSupport.h"

#include "filesystem/RunnerCoreError.h"
#include "services/TokenResponse.h"

using namespace corvane;
using fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        TokenResponse::decode({data, size});
    } catch (const RunnerCoreError& error) {
        require(error == RunnerCoreError::invalidJSON(), "a bad token answer fails with invalidJSON only");
    }
    return 0;
}
