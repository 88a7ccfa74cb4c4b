#pragma once

namespace corvane {

// The application's names (they place its settings) and its icon, set once after the
// QApplication is made; its pictures are drawn with the same identity.
void applyApplicationIdentity();

} // namespace corvane
