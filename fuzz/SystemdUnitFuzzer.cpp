// Unit files and their drop-ins are written by hand; any bytes at all may be in them.
#include "FuzzSupport.h"

#include "discovery/SystemdUnitSettings.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SystemdUnitSettings settings;
    settings.apply(fuzzing::textOf(data, size));
    if (auto folder = settings.absoluteWorkingDirectory())
        fuzzing::require(folder->starts_with('/'), "a working directory is absolute");
    // Applying the same text again changes nothing: the last assignment already won.
    SystemdUnitSettings again = settings;
    again.apply(fuzzing::textOf(data, size));
    fuzzing::require(again == settings, "applying a file twice is applying it once");
    return 0;
}
