/*
 * Builds a dialog that shows how many topics will be exported and asks for one file per topic or
 * one merged file. Confirm, Return and Enter end it with (true, merged choice); Cancel, Escape and
 * closing end it with (false, false). finish records only the first result, hides the dialog,
 * emits finished and schedules deletion. get_result keeps the caller in a nested event loop until
 * that happens, or returns at once if it already has.
 */
#include "widget/export_confirm_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widget/placement.h"

namespace tobrask {

namespace {
QFont sized(QFont font, int points, bool bold) {
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}
}  // namespace

ExportConfirmDialog::ExportConfirmDialog(QWidget* owner, long long total_count) : QDialog(owner) {
    setObjectName(QStringLiteral("exportConfirmDialog"));
    setWindowTitle(QStringLiteral("导出确认"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);

    auto* message = new QLabel(QStringLiteral("共有 %1 个帖子需要导出").arg(total_count), this);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setFont(sized(font(), 14, true));
    message->setWordWrap(true);
    message->setMaximumWidth(350);
    layout->addWidget(message);

    auto* options = new QLabel(QStringLiteral("导出选项："), this);
    options->setFont(sized(font(), 13, true));
    layout->addWidget(options, 0, Qt::AlignLeft);

    separate_ = new QRadioButton(QStringLiteral("分别导出（每个帖子一个文件）"), this);
    separate_->setObjectName(QStringLiteral("separateRadio"));
    merged_ = new QRadioButton(QStringLiteral("合并导出（所有帖子合并到一个文件）"), this);
    merged_->setObjectName(QStringLiteral("mergedRadio"));
    // Both radios get the same font and an indented row; the button group makes them exclusive,
    // with separate export checked first.
    for (QRadioButton* radio : {separate_, merged_}) {
        radio->setFont(sized(font(), 12, false));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(10, 0, 0, 0);
        row->addWidget(radio);
        row->addStretch();
        layout->addLayout(row);
    }
    auto* group = new QButtonGroup(this);
    group->addButton(separate_);
    group->addButton(merged_);
    separate_->setChecked(true);
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* confirm = new QPushButton(QStringLiteral("确认导出"), this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { background: #999999; color: white; border: none; border-radius: 4px; }"
                                         "QPushButton:hover { background: #7f7f7f; }"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #2F80ED; color: white; border: none; border-radius: 4px; }"
                                          "QPushButton:hover { background: #1F6FD8; }"));
    for (QPushButton* b : {confirm, cancel}) {
        b->setFixedSize(100, 35);
        // Not auto-default, so no button takes Enter; keyPressEvent decides what Enter does.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(confirm, &QPushButton::clicked, this, &ExportConfirmDialog::on_confirm);
    connect(cancel, &QPushButton::clicked, this, &ExportConfirmDialog::on_cancel);

    // Passes the owner's top-level window, or nullptr when there is no owner.
    place_modal(this, owner ? owner->window() : nullptr, 400, 250);
    show();
    raise();
    activateWindow();
    setFocus();
}

void ExportConfirmDialog::finish(std::pair<bool, bool> result) {
    // Later calls, such as the close that follows a confirm, leave the first result untouched.
    if (finished_) return;
    result_ = result;
    finished_ = true;
    hide();
    // Confirmation maps to Accepted; this signal is also what ends get_result's loop.
    Q_EMIT finished(result.first ? QDialog::Accepted : QDialog::Rejected);
    deleteLater();
}

// The second value is true only when the merged option is checked.
void ExportConfirmDialog::on_confirm() { finish({true, merged_->isChecked()}); }
void ExportConfirmDialog::on_cancel() { finish({false, false}); }

void ExportConfirmDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) on_confirm();
    else if (event->key() == Qt::Key_Escape) on_cancel();
    else QDialog::keyPressEvent(event);
}

void ExportConfirmDialog::closeEvent(QCloseEvent* event) {
    // Accepted so the window closes; the close counts as a cancel unless a result was already
    // recorded.
    event->accept();
    finish({false, false});
}

std::pair<bool, bool> ExportConfirmDialog::get_result() {
    if (!finished_) {
        // The one nested event loop of the product: the caller waits for the user's choice.
        QEventLoop loop;
        connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
        // Returns when finished is emitted. On a dialog already finished that signal would never
        // come, hence the check above.
        loop.exec();
    }
    return result_;
}

}  // namespace tobrask
