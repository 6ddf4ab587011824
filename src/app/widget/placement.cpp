/*
 * Fixes a window's size, makes it modal for the whole application and centres it over a reference
 * window.
 */
#include "widget/placement.h"

namespace tobrask {

void place_modal(QWidget* window, const QWidget* reference, int width, int height) {
    window->setFixedSize(width, height);
    window->setWindowModality(Qt::ApplicationModal);
    if (reference) {
        const QRect r = reference->frameGeometry();
        // A reference at x 100 and 800 wide, with a 350-wide window, gives x = 100 + 225 = 325.
        window->move(r.x() + (r.width() - width) / 2, r.y() + (r.height() - height) / 2);
    }
}

}  // namespace tobrask
