#pragma once

#include "discovery/ServiceDefinitionSource.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// The runner units of systemd: "actions.runner.*.service" in the system unit folder (where the
// runner's svc.sh installs them) and in the user's unit folder, each read with its drop-ins
// ("UNIT.d/*.conf" beside it, in name order), and the unit a runner folder's ".service" names.
class SystemdUnitSource : public ServiceDefinitionSource {
public:
    // The user id of a user name; none when no such user exists.
    using UserIDLookup = std::function<std::optional<std::uint32_t>(const std::string& userName)>;

    SystemdUnitSource(std::filesystem::path systemUnitFolder, std::optional<std::filesystem::path> userUnitFolder,
                      UserIDLookup userIDNamed);

    std::vector<ServiceDefinition> installedServices(const FileSystemReader& fileReader) const override;
    std::optional<ServiceDefinition> serviceNamedBy(const std::filesystem::path& rootURL,
                                                    const FileSystemReader& fileReader) const override;

    // A unit name as svc.sh writes it into ".service": one "….service" file name, nothing that
    // could be read as an option or a path.
    static bool isUnitName(const std::string& name);

private:
    std::optional<ServiceDefinition> read(const std::filesystem::path& unitFile, ServiceScope scope,
                                          const FileSystemReader& fileReader) const;
    std::optional<std::uint32_t> runsAs(ServiceScope scope, const std::optional<std::string>& user) const;

    std::filesystem::path systemUnitFolder_;
    std::optional<std::filesystem::path> userUnitFolder_;
    UserIDLookup userIDNamed_;
};

} // namespace corvane
