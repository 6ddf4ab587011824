#pragma once
// The help screen: the logo, the usage terms, the getting-started manual and the log upload.

#include "frame/screen.h"

class QPlainTextEdit;

namespace tobrask {

class HelpFrame : public ScreenFrame {
    Q_OBJECT
public:
    explicit HelpFrame(QWidget* parent);
    void _on_open_manual();
    void _on_send_log();
    QPlainTextEdit* terms_box() const { return terms_; }

private:
    QPlainTextEdit* terms_;
};

// The usage terms shown on the help screen.
QString usage_terms();

}  // namespace tobrask
