#pragma once

#include <filesystem>
#include <vector>

#include <QDialog>

class QLabel;

namespace tobrask {
class ProgressQueue;
}
class QProgressBar;
class QPushButton;

namespace tobrask {

// Progress of an export: a label, a bar and "关闭" / "打开导出位置". While locked it refuses to close.
class ExportProgressWindow : public QDialog {
    Q_OBJECT
public:
    ExportProgressWindow(QWidget* owner, std::filesystem::path export_dir);

    void lock() { locked_ = true; }
    void unlock() { locked_ = false; }
    bool locked() const { return locked_; }
    // A fraction above 1 fills the bar.
    void set_progress(double fraction);
    void set_label(const QString& text);
    QString label_text() const;
    // Every label shown so far, in order.
    const std::vector<QString>& shown_labels() const { return shown_labels_; }
    double progress() const;

    // The close action of "关闭" and of the title bar.
    void on_close();
    void on_open_export_dir();

    // Shows every pair waiting in `queue` (read `running` before calling, so that a final pair queued
    // just before the flag fell is shown). Returns true while the export goes on or pairs arrived;
    // otherwise unlocks the window and returns false.
    static bool drain(ExportProgressWindow* window, ProgressQueue& queue, bool running);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::filesystem::path export_dir_;
    bool locked_ = false;
    bool closing_ = false;
    QLabel* label_;
    std::vector<QString> shown_labels_;
    QProgressBar* bar_;
};

}  // namespace tobrask
