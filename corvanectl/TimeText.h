#pragma once

#include "common/Date.h"

#include <string>

namespace corvane::ctl {

// RFC 3339 in UTC with milliseconds, "2026-03-01T09:30:05.250Z"; sub-millisecond parts are
// truncated toward the past, also before 1970.
std::string rfc3339(Date date);

} // namespace corvane::ctl
