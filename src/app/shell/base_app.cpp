/*
 * Centres a window on its own screen, falling back to the primary screen and then to an origin
 * rectangle of the window's size. It also builds the hidden root window at 800×600 before hiding
 * it.
 */
#include "shell/base_app.h"

#include <QGuiApplication>
#include <QScreen>

namespace tobrask {

void center_on_screen(QWidget* window, int width, int height) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, width, height);
    window->setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

BaseApp::BaseApp(QWidget* parent) : QWidget(parent) {}

HiddenApp::HiddenApp() {
    _center_window(800, 600);
    hide();
}

}  // namespace tobrask
