#pragma once

#include "filesystem/FileIdentity.h"
#include "model/CoordinatorTypes.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {
class FileRemoving;
class FileSystemReader;
class ProcessTableReading;
} // namespace corvane

namespace corvane::flows {

// Everything the background step needs to clean one item of a stopped runner.
struct CleanItem {
    std::filesystem::path item;
    std::filesystem::path runnerRoot;
    std::string workFolderName;
    std::optional<FileIdentity> identity; // the identity the runner folder must still have
    std::shared_ptr<const ProcessTableReading> processReader;
    std::shared_ptr<const FileRemoving> remover;
    std::shared_ptr<const FileSystemReader> fileReader;
};

// What cleaning one item did.
struct CleanItemOutcome {
    std::int64_t freedBytes = 0; // what the remover freed, also of a delete that stopped part way
    bool deleted = false; // false: refused by the guard, or the delete failed
};

// Reads the processes and lets the remover delete the item under the cleanup guard. The bytes
// freed are the remover's count of what really went (a file still linked elsewhere frees nothing).
// Blocks: runs off the user-interface thread.
CleanItemOutcome cleanItem(const CleanItem& item);

// What one clean adds up.
struct CleanTally {
    std::int64_t freedBytes = 0;
    int skippedItems = 0;
    std::vector<std::string> didNotStop;
    std::vector<std::string> failedToRestart; // its start failed, or its listener did not come back

    CleanTally& operator+=(const CleanTally& other);
    bool operator==(const CleanTally&) const = default;
};

// The one banner a clean ends with.
coordinator::ResultBanner cleanBanner(const CleanTally& tally);

} // namespace corvane::flows
