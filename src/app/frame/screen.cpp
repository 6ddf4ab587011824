#include "frame/screen.h"

#include "ui/colors.h"

namespace tobrask {

ScreenFrame::ScreenFrame(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, colors::kScreen);
    setPalette(p);
}

}  // namespace tobrask
