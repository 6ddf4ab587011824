#pragma once

class QApplication;

namespace tobrask {

// The light appearance for the whole application: a fixed light palette and the Fusion style, so no
// desktop dark mode leaks in. Also picks a CJK font for the interface and sets the window icon.
void apply_light_theme(QApplication& app);

}  // namespace tobrask
