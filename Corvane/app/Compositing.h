#pragma once

namespace corvane {

// Whether the window system composites windows, so a window's transparent pixels show what lies
// beneath it (rounded corners need that). Pictures drawn without a screen count as composited.
bool windowSystemComposites();

} // namespace corvane
