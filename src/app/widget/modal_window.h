#pragma once

#include <QDialog>

namespace tobrask {

// A modal 300×150 window with a title and a message.
class ModalWindow : public QDialog {
    Q_OBJECT
public:
    ModalWindow(QWidget* owner, const QString& title, const QString& message);
    // Releases the input grab and destroys the window.
    void close_window() { close(); }
};

}  // namespace tobrask
