#pragma once

#include <utility>

#include <QDialog>

class QRadioButton;

namespace tobrask {

// Asks before exporting search results: separately or merged. Return confirms, Escape cancels.
class ExportConfirmDialog : public QDialog {
    Q_OBJECT
public:
    ExportConfirmDialog(QWidget* owner, long long total_count);

    // Waits (handling events) until the dialog is closed; (confirmed, merge). Closed without a choice:
    // (false, false).
    std::pair<bool, bool> get_result();

    void on_confirm();
    void on_cancel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(std::pair<bool, bool> result);

    QRadioButton* separate_;
    QRadioButton* merged_;
    std::pair<bool, bool> result_{false, false};
    bool finished_ = false;
};

}  // namespace tobrask
