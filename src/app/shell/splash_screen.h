#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace tobrask {

// Borderless 400×150 window with a label and a progress bar, shown while the main window is built.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    SplashScreen(QWidget* owner, const QString& text);
    // Sets the bar to `fraction` (0 to 1) and repaints at once.
    void update_progress(double fraction);
    double progress() const;

private:
    QLabel* label_;
    QProgressBar* bar_;
};

}  // namespace tobrask
