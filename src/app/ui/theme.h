#pragma once

class QApplication;
class QFont;

namespace tobrask {

// The light appearance for the whole application: a fixed light palette and the Fusion style, so no
// desktop dark mode leaks in. Also picks a CJK font for the interface and sets the window icon.
void apply_light_theme(QApplication& app);

// The interface font with the colour emoji face first, for the pictogram buttons. Without it some
// pictograms (➡️, 🗨) come out of a monochrome text face.
QFont emoji_font(int point_size);

}  // namespace tobrask
