#pragma once

namespace corvane {

// Why a discovered runner folder cannot be managed.
enum class DiscoveryIssue {
    folderMissing, // missing, or not listable for a reason other than permission
    notConfigured, // listable, but no usable ".runner"
    notManageable, // a listener of another user runs from it
    needsAccess, // listing it was refused for lack of permission
};

} // namespace corvane
