#pragma once
// X11 grey names used by the screens, as RGB.

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace tobrask::colors {

inline QColor gray(int percent) {
    const int v = (percent * 255 + 50) / 100;
    return QColor(v, v, v);
}

inline const QColor kScreen = gray(95);
inline const QColor kSidebar = gray(80);
inline const QColor kSelected = gray(75);
inline const QColor kTitle = gray(30);
inline const QColor kText = gray(10);

inline QString css(const QColor& c) { return c.name(); }

// Paints the widget's own background in `color` (child widgets keep theirs).
inline void fill_background(QWidget& widget, const QColor& color) {
    widget.setAutoFillBackground(true);
    QPalette p = widget.palette();
    p.setColor(QPalette::Window, color);
    widget.setPalette(p);
}

}  // namespace tobrask::colors
