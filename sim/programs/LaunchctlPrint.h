#pragma once

#include "ServiceStatus.h"

#include <string>

namespace corvane::sim {

// The service dump of `launchctl print gui/UID/LABEL`, laid out as launchd lays it out: a block
// per service with tab-indented "key = value" lines, among them "state = ", "pid = " (while
// running), "runs = " and "last exit code = " ("(never exited)" before the first exit).
std::string formatServicePrint(const ServiceStatus& status, uid_t uid);

} // namespace corvane::sim
