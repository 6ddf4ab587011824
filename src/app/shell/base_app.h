#pragma once
// Root window types: every top-level window of the shell centres itself the same way.

#include <QWidget>

namespace tobrask {

// x = (screen width − width) / 2, y = (screen height − height) / 2, rounded down.
void center_on_screen(QWidget* window, int width, int height);

class BaseApp : public QWidget {
    Q_OBJECT
public:
    explicit BaseApp(QWidget* parent = nullptr);
    void _center_window(int width, int height) { center_on_screen(this, width, height); }
};

// Invisible parent of the fatal database error box when no main window exists.
class HiddenApp : public BaseApp {
    Q_OBJECT
public:
    HiddenApp();
};

}  // namespace tobrask
