#pragma once

#include <QPlainTextEdit>

namespace tobrask {

// A read-only text box that keeps everything written to it until cleared.
class CTkLogBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CTkLogBox(QWidget* parent = nullptr);
    // Appends `text` at the end and scrolls so that the end is visible.
    void write(const QString& text);
    void clear_text();
};

}  // namespace tobrask
