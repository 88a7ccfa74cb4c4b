#pragma once

#include "discovery/ServiceDefinition.h"
#include "filesystem/FileSystemReader.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane {

// Where discovery finds the runner services of one service manager. Reads files only, keeps no
// state and may be used from any thread.
class ServiceDefinitionSource {
public:
    virtual ~ServiceDefinitionSource() = default;

    // Every readable runner service definition in the manager's folders. Never throws.
    virtual std::vector<ServiceDefinition> installedServices(const FileSystemReader& fileReader) const = 0;

    // The service a runner folder's own record names, for a folder no installed service led to.
    // Never throws; none by default.
    virtual std::optional<ServiceDefinition> serviceNamedBy(const std::filesystem::path& rootURL,
                                                            const FileSystemReader& fileReader) const
    {
        (void)rootURL;
        (void)fileReader;
        return std::nullopt;
    }
};

} // namespace corvane
