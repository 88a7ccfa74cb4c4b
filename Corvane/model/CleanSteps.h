#pragma once

#include "filesystem/FileIdentity.h"
#include "model/FileRemoving.h"
#include "model/PopoverViewModel.h"
#include "process/ProcessInfoSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane {

// Everything the background step needs to clean one item.
struct PopoverViewModel::CleanItemContext {
    std::filesystem::path item;
    std::filesystem::path runnerRoot;
    std::string workFolderName;
    std::optional<FileIdentity> identity; // the identity the runner folder must still have
    bool serviceStopped = true; // always true when an item is cleaned
    std::shared_ptr<const ProcessTableReading> processReader;
    std::shared_ptr<const FileRemoving> remover;
    std::shared_ptr<const FileSystemReader> fileReader;
};

namespace CleanSteps {

// What cleaning one item did.
struct ItemOutcome {
    std::int64_t freedBytes = 0; // what the remover freed, also of a delete that stopped part way
    bool deleted = false; // false: refused by the guard, or the delete failed
};

// Reads the processes and lets the remover delete the item under the cleanup guard. The bytes
// freed are the remover's count of what really went (a file still linked elsewhere frees nothing).
// Blocks: runs off the user-interface thread.
ItemOutcome cleanItem(const PopoverViewModel::CleanItemContext& context);

// The runner folder with the links on its path resolved: where its programs run from and the path
// the cleanup guard judges items by. The path as given when it does not resolve.
std::filesystem::path resolvedFolder(const FileSystemReader& fileReader, const std::filesystem::path& rootURL);

// True while a runner listener or worker runs from inside the folder.
bool runnerProcessesRunIn(const std::filesystem::path& rootURL, const std::vector<ProcessInfoSnapshot>& processes);
// The ids of the runner listeners running from inside the folder.
std::set<std::int32_t> listenersIn(const std::filesystem::path& rootURL, const std::vector<ProcessInfoSnapshot>& processes);

// What one clean adds up.
struct Tally {
    std::int64_t freedBytes = 0;
    int skippedItems = 0;
    std::vector<std::string> didNotStop;
    std::vector<std::string> failedToRestart; // its start failed, or its listener did not come back

    Tally& operator+=(const Tally& other);
};

// The one banner a clean ends with.
PopoverViewModel::ResultBanner summary(const Tally& tally);

} // namespace CleanSteps
} // namespace corvane
