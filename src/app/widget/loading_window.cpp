/*
 * Shows a busy dialog whose second label cycles through four frames on a 100 ms timer. The
 * constructor places and shows the window, draws the first frame at once, then starts the timer.
 * update_text replaces the message. close_window alone clears running_; after that, closeEvent
 * lets the close through and the window deletes itself.
 */
#include "widget/loading_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "widget/placement.h"

namespace tobrask {

namespace {
// The frames in drawing order; step walks index_ through 0, 1, 2, 3 and back to 0.
const QString kFrames[] = {QStringLiteral("|"), QStringLiteral("/"), QString(QChar(0x2014)), QStringLiteral("\\")};
}

LoadingWindow::LoadingWindow(QWidget* owner, const QString& text) : QDialog(owner) {
    setObjectName(QStringLiteral("loadingWindow"));
    setWindowTitle(QStringLiteral("处理中"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    text_label_ = new QLabel(text, this);
    text_label_->setObjectName(QStringLiteral("loadingText"));
    text_label_->setAlignment(Qt::AlignCenter);
    text_label_->setContentsMargins(0, 10, 0, 10);
    animation_label_ = new QLabel(this);
    animation_label_->setObjectName(QStringLiteral("loadingAnimation"));
    animation_label_->setAlignment(Qt::AlignCenter);
    animation_label_->setContentsMargins(0, 5, 0, 5);
    QFont font = animation_label_->font();
    font.setPointSize(14);
    font.setBold(true);
    animation_label_->setFont(font);
    layout->addWidget(text_label_);
    layout->addWidget(animation_label_);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &LoadingWindow::step);
    place_modal(this, owner ? owner->window() : nullptr, 250, 100);
    show();
    // Draws frame 0 before the first timeout, so the label is not blank for the first 100 ms.
    step();
    timer_->start();
}

void LoadingWindow::step() {
    // A timeout already queued when close_window ran finds running_ false and draws nothing.
    if (!running_) return;
    animation_label_->setText(kFrames[index_]);
    // repaint() paints at once instead of waiting for the event loop.
    animation_label_->repaint();
    // Wraps from 3 back to 0, so index_ always stays within the four frames.
    index_ = (index_ + 1) % 4;
}

void LoadingWindow::update_text(const QString& text) {
    text_label_->setText(text);
    text_label_->repaint();
}

void LoadingWindow::close_window() {
    // running_ is cleared before close() so that closeEvent accepts and the window is destroyed.
    running_ = false;
    timer_->stop();
    close();
}

void LoadingWindow::closeEvent(QCloseEvent* event) {
    // Every close request that comes before close_window is refused.
    if (running_) event->ignore();
    else event->accept();
}

QString LoadingWindow::text() const { return text_label_->text(); }
QString LoadingWindow::frame() const { return animation_label_->text(); }

}  // namespace tobrask
