#include "app/Compositing.h"

namespace corvane {

// The macOS window server always composites.
bool windowSystemComposites() { return true; }

} // namespace corvane
