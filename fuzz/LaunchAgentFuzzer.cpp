// Launch-agent property lists, XML or binary, read from the user's LaunchAgents folder.
#include "FuzzSupport.h"

#include "InMemoryFileSystem.h"
#include "discovery/LaunchAgentReader.h"

#include <string>

using namespace corvane;
using fuzzing::require;

// The bytes become the whole plist, in a file system built anew so that no input sees another's
// file. Input that yields no agent passes. Nothing is caught here, so an exception from parse ends
// the run too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string plistPath = "/home/ada/Library/LaunchAgents/actions.runner.octo-org-tools.ci.plist";
    testing::InMemoryFileSystem fileSystem;
    fileSystem.addFile(plistPath, 0, std::string(fuzzing::textOf(data, size)));
    auto agent = LaunchAgentReader::parse(plistPath, fileSystem);
    if (agent)
        require(agent->plistURL == plistPath, "a definition names the file it came from");
    return 0;
}
