#pragma once

#include <QDialog>

class QLabel;
class QTimer;

namespace tobrask {

// Busy window: a text and a turning character ("|", "/", "—", "\"), one frame every 100 ms.
class LoadingWindow : public QDialog {
    Q_OBJECT
public:
    LoadingWindow(QWidget* owner, const QString& text);

    void update_text(const QString& text);
    // Stops the animation for good and destroys the window.
    void close_window();
    QString text() const;
    QString frame() const;

protected:
    // The busy window is closed by its screen only, never by Escape or the title bar.
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;

private:
    void step();

    QLabel* text_label_;
    QLabel* animation_label_;
    QTimer* timer_;
    int index_ = 0;
    bool running_ = true;
};

}  // namespace tobrask
