#pragma once
// X11 grey names used by the screens, as RGB.

#include <QColor>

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

}  // namespace tobrask::colors
