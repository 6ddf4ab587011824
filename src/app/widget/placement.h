#pragma once

#include <QWidget>

namespace tobrask {

// Gives `window` the fixed size and centres it over `reference` (x = ref x + (ref width − width) / 2,
// the same for y, rounded down), keeping it above its owner and taking all input of the application.
void place_modal(QWidget* window, const QWidget* reference, int width, int height);

}  // namespace tobrask
