#pragma once

namespace corvane {

enum class DiscoveryIssue { folderMissing, notConfigured, notManageable, needsAccess };

} // namespace corvane
