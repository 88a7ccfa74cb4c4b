#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace corvane {

// Device and file number of an item; equal identities mean the same folder.
struct FileIdentity {
    std::int64_t deviceID = 0;
    std::uint64_t fileID = 0;

    bool operator==(const FileIdentity&) const = default;

    // "deviceID:fileID" in plain decimal: the runner id when the identity is known.
    std::string text() const { return std::to_string(deviceID) + ":" + std::to_string(fileID); }
};

} // namespace corvane

template <>
struct std::hash<corvane::FileIdentity> {
    std::size_t operator()(const corvane::FileIdentity& identity) const noexcept
    {
        return std::hash<std::int64_t>{}(identity.deviceID) * 31u ^ std::hash<std::uint64_t>{}(identity.fileID);
    }
};
