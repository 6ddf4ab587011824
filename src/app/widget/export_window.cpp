/*
 * Shows a dialog with a status label, a bar counting in thousandths and two buttons. The
 * constructor places the dialog and shows it. drain copies queued (fraction, text) pairs into
 * set_progress and set_label, and unlocks the window once the export has stopped and nothing new
 * has arrived. Every close, whether from the button, from Escape through reject or from the title
 * bar through closeEvent, goes through on_close. While locked, on_close shows a notice instead.
 * Only on_close sets closing_, which is what lets closeEvent accept.
 */
#include "widget/export_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "export/batch_export.h"
#include "log/log.h"
#include "ui/prompter.h"
#include "widget/placement.h"

namespace tobrask {

ExportProgressWindow::ExportProgressWindow(QWidget* owner, std::filesystem::path export_dir)
    : QDialog(owner), export_dir_(std::move(export_dir)) {
    setObjectName(QStringLiteral("exportProgressWindow"));
    setWindowTitle(QStringLiteral("导出进度"));
    // Once a close is accepted the window deletes itself, so any pointer to it held elsewhere
    // dangles from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(0);

    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("progressLabel"));
    label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* label_row = new QHBoxLayout;
    label_row->setContentsMargins(20, 20, 20, 10);
    label_row->addWidget(label_);
    layout->addLayout(label_row);

    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    // Thousandths: set_progress multiplies a fraction by 1000 and progress() divides by 1000
    // again.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    bar_->setFixedSize(250, 12);
    auto* bar_row = new QHBoxLayout;
    bar_row->setContentsMargins(40, 10, 0, 10);
    bar_row->addWidget(bar_);
    bar_row->addStretch();
    layout->addLayout(bar_row);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->setSpacing(20);
    auto* close_button = new QPushButton(QStringLiteral("关闭"), this);
    close_button->setObjectName(QStringLiteral("closeButton"));
    close_button->setMinimumWidth(50);
    // With autoDefault off, pressing Return in the dialog triggers neither closing nor opening the
    // folder.
    close_button->setAutoDefault(false);
    auto* open_button = new QPushButton(QStringLiteral("打开导出位置"), this);
    open_button->setObjectName(QStringLiteral("openExportDirButton"));
    open_button->setMinimumWidth(50);
    open_button->setAutoDefault(false);
    buttons->addWidget(close_button);
    buttons->addWidget(open_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch();
    connect(close_button, &QPushButton::clicked, this, &ExportProgressWindow::on_close);
    connect(open_button, &QPushButton::clicked, this, &ExportProgressWindow::on_open_export_dir);

    // Centres the dialog over the owner's top-level window; with no owner the default position
    // stays.
    place_modal(this, owner ? owner->window() : nullptr, 350, 150);
    show();
}

void ExportProgressWindow::set_progress(double fraction) {
    // Clamping before scaling keeps the value within 0–1000, and the cast truncates: 0.4567 gives
    // 456, 1.3 gives 1000 and -0.2 gives 0.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void ExportProgressWindow::set_label(const QString& text) {
    label_->setText(text);
    // The history keeps repeated texts and is never trimmed.
    shown_labels_.push_back(text);
}
QString ExportProgressWindow::label_text() const { return label_->text(); }
double ExportProgressWindow::progress() const { return bar_->value() / 1000.0; }

void ExportProgressWindow::on_close() {
    // Refuses every close path while an export holds the lock.
    if (locked_) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("导出正在进行中, 请不要关闭窗口"));
        return;
    }
    // closing_ is set before close() so that closeEvent accepts instead of calling back into
    // on_close.
    closing_ = true;
    close();
}

void ExportProgressWindow::on_open_export_dir() {
    try {
        prompter().reveal_dir(export_dir_);
    } catch (const std::exception& e) {
        get_logger("widget")->error("打开导出位置失败: {}", e.what());
    }
}

bool ExportProgressWindow::drain(ExportProgressWindow* window, ProgressQueue& queue, bool running) {
    // Pairs are applied in the order take_all returns them, so the last pair decides what is left
    // on screen.
    const auto pairs = queue.take_all();
    if (window)
        for (const auto& [fraction, text] : pairs) {
            window->set_progress(fraction);
            window->set_label(QString::fromStdString(text));
        }
    // If running is false and one pair arrives, this returns true and the caller drains again.
    // Only a pass with running false and no pairs unlocks the window. A null window gives the same
    // return value but shows nothing.
    if (running || !pairs.empty()) return true;
    if (window) window->unlock();
    return false;
}

void ExportProgressWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // Closes from the title bar are ignored here and sent to on_close, which checks the lock and
    // calls close() again.
    event->ignore();
    on_close();
}

// Escape goes to on_close instead of hiding the dialog, so it obeys the lock too.
void ExportProgressWindow::reject() { on_close(); }

}  // namespace tobrask
