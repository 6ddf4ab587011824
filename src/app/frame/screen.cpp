/*
 * Gives each screen a borderless frame filled with the shared screen colour.
 */
#include "frame/screen.h"

#include "ui/colors.h"

namespace tobrask {

ScreenFrame::ScreenFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    colors::fill_background(*this, colors::kScreen);
}

}  // namespace tobrask
