#pragma once

// The seam moved to services, beside its live implementation; this name stays only until the
// clean steps include it from there.
#include "services/FileRemoving.h"
