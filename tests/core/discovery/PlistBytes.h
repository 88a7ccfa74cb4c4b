#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace corvane::testing {

// A property-list value built in a test, serialised with libplist in either format.
class PlistValue {
public:
    static PlistValue string(const std::string& text);
    static PlistValue integer(std::uint64_t number);
    static PlistValue boolean(bool value);
    static PlistValue array(std::initializer_list<PlistValue> elements);
    static PlistValue dictionary(std::initializer_list<std::pair<const char*, PlistValue>> entries);

    std::string xml() const;
    std::string binary() const;

private:
    explicit PlistValue(void* node);
    std::shared_ptr<void> node_;
};

// The user's launch agents folder on the machines the tests lay out.
inline const std::string launchAgentsFolder = "/Users/ada/Library/LaunchAgents";

// The service definition the runner's svc.sh writes.
PlistValue runnerAgentPlist(const std::string& label, const std::string& workingDirectory);

} // namespace corvane::testing
