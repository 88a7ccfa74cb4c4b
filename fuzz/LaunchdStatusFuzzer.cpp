// launchctl's dump is free text meant for people; any bytes at all may come back.
#include "FuzzSupport.h"

#include "commands/LaunchdStatus.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    LaunchdStatus status = LaunchdStatus::parse(fuzzing::textOf(data, size));
    status.isCrashLooping();
    return 0;
}
