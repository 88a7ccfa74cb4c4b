// gh's JSON answers: the runner list (one page, and pages one after another), the runs in progress and a run's jobs. Every input goes to
// all three decoders, so one corpus of GitHub's answers serves them all.
#include "FuzzSupport.h"

#include "filesystem/RunnerCoreError.h"
#include "github/GitHubRecords.h"

#include <span>

using namespace corvane;
using fuzzing::require;

namespace {

template <class Response>
void decodeAndEncodeBack(std::span<const std::uint8_t> json,
                         Response (*decode)(std::span<const std::uint8_t>) = &Response::decode)
{
    Response response;
    try {
        response = decode(json);
    } catch (const RunnerCoreError& error) {
        require(error == RunnerCoreError::invalidJSON(), "a bad answer fails with invalidJSON only");
        return;
    }
    require(Response::decode(fuzzing::bytesOf(response.encode())) == response, "an answer encodes back to itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> json(data, size);
    decodeAndEncodeBack<GitHubRunnersResponse>(json);
    decodeAndEncodeBack<GitHubRunnersResponse>(json, &GitHubRunnersResponse::decodePages);
    decodeAndEncodeBack<GitHubWorkflowRunsResponse>(json);
    decodeAndEncodeBack<GitHubRunJobsResponse>(json);
    return 0;
}
