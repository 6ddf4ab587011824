#pragma once
// What the main window needs of its screens.

#include <QFrame>

namespace tobrask {

// A screen of the main window: a frame on the screens' background colour.
class ScreenFrame : public QFrame {
    Q_OBJECT
public:
    explicit ScreenFrame(QWidget* parent);
};

// The download screen owns the harvest; closing the window stops it first.
class HarvestOwner {
public:
    virtual ~HarvestOwner() = default;
    // True while a harvest browser is open.
    virtual bool harvest_browser_open() const = 0;
    // Stops the harvest, blocking until the round in progress has ended and the browser has quit.
    virtual void stop_harvest() = 0;
};

}  // namespace tobrask
