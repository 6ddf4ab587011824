/*
 * Builds the settings screen inside a scroll area, and moves the workspace to a new directory on a
 * worker thread. The form is filled from the stored settings at construction, read back in one
 * piece by `form()`, and written through `apply_setting_form` and `save_setting` on save. A
 * workspace move runs `migrate_workspace` on `worker_`, which pushes (kind, text) pairs into
 * `_task_queue` under `queue_mutex_`. `_poll_task_queue` drains that queue on the UI thread every
 * 100 ms, showing progress steps in the loading window until a success or error message ends the
 * move.
 */
#include "frame/setting_frame.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "errors.h"
#include "log/log.h"
#include "store/workspace_move.h"
#include "ui/colors.h"
#include "ui/prompter.h"
#include "widget/loading_window.h"

namespace tobrask {

namespace {

auto logger() { return get_logger("frame.setting_frame"); }

// Creates a line entry with the given object name, placeholder and fixed width in pixels. The
// entry is parented to `parent`, which then owns and deletes it.
QLineEdit* entry(QWidget* parent, const char* name, const char* placeholder, int width) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setPlaceholderText(QString::fromUtf8(placeholder));
    e->setFixedWidth(width);
    return e;
}

// Creates a check box owned by `parent`, with its visible text and object name set from the two
// strings.
QCheckBox* check(QWidget* parent, const char* text, const char* name) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

}  // namespace

SettingFrame::SettingFrame(QWidget* parent, MongoManager* dbm) : QScrollArea(parent), dbm_(dbm) {
    setObjectName(QStringLiteral("settingFrame"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(this);
    colors::fill_background(*content, colors::kScreen);
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(10);

    // Adds one row to the column: a label at least 170 px wide, then the control, then a stretch
    // that keeps the pair pushed to the left.
    auto labelled = [&](const char* text, QWidget* control) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(text), content);
        label->setMinimumWidth(170);
        row->addWidget(label);
        row->addWidget(control);
        row->addStretch();
        rows->addLayout(row);
    };

    auto* choose = new QPushButton(QStringLiteral("选择数据目录"), content);
    choose->setObjectName(QStringLiteral("chooseWorkspaceButton"));
    choose->setMinimumWidth(80);
    workspace_label_ = new QLabel(content);
    workspace_label_->setObjectName(QStringLiteral("workspaceLabel"));
    workspace_label_->setMinimumWidth(200);
    workspace_label_->setStyleSheet(QStringLiteral("background: white; border-radius: 6px; padding: 4px 8px;"));
    auto* top = new QHBoxLayout;
    top->addWidget(choose);
    top->addWidget(workspace_label_, 1);
    rows->addLayout(top);
    auto* divider = new QFrame(content);
    divider->setFixedHeight(2);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(colors::css(colors::gray(90))));
    rows->addWidget(divider);

    font_size_ = entry(content, "fontSizeEntry", "输入整数", 100);
    labelled("帖子显示字体大小:", font_size_);
    login_wait_ = entry(content, "loginWaitEntry", "输入整数", 100);
    labelled("等待登录时间(秒):", login_wait_);
    allow_duplicates_ = check(content, "允许重复下载相同名称的文件", "allowDuplicatesBox");
    skip_files_ = check(content, "跳过下载帖子的附件", "skipFilesBox");
    skip_images_ = check(content, "跳过下载帖子的图片", "skipImagesBox");
    skip_comment_images_ = check(content, "跳过下载帖子评论中的图片", "skipCommentImagesBox");
    // The four check boxes go in as bare rows in this order, with no label column.
    for (QCheckBox* c : {allow_duplicates_, skip_files_, skip_images_, skip_comment_images_}) rows->addWidget(c);
    file_types_ = entry(content, "fileTypesEntry", "输入文件扩展名,例如.pdf,.docx", 200);
    labelled("只下载指定文件类型:", file_types_);
    automatic_download_ = check(content, "打开星球后自动下载", "automaticDownloadBox");
    rows->addWidget(automatic_download_);
    wait_scratch_ = entry(content, "waitScratchEntry", "输入整数", 100);
    labelled("下载间隔时间(秒):", wait_scratch_);
    stop_after_ = entry(content, "stopAfterEntry", "输入20的倍数,0表示不启用", 200);
    labelled("累计重复下载N条后停止:", stop_after_);
    refresh_latest_ = check(content, "启用自动抓新", "refreshLatestBox");
    rows->addWidget(refresh_latest_);
    refresh_threshold_ = entry(content, "refreshThresholdEntry", "输入整数", 100);
    labelled("自动抓新前N条:", refresh_threshold_);

    auto* save = new QPushButton(QStringLiteral("保存设置"), content);
    save->setObjectName(QStringLiteral("saveButton"));
    auto* help = new QPushButton(QStringLiteral("打开设置帮助"), content);
    help->setObjectName(QStringLiteral("settingHelpButton"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {save, help}) {
        b->setFixedWidth(120);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    rows->addLayout(buttons);
    rows->addStretch();
    setWidget(content);

    connect(choose, &QPushButton::clicked, this, &SettingFrame::_choose_workspace);
    connect(save, &QPushButton::clicked, this, &SettingFrame::_on_save);
    connect(help, &QPushButton::clicked, this, &SettingFrame::_on_open_help);
    // Fills every control from the stored settings, so the screen opens showing what is saved.
    set_form(SettingForm::from(config().setting()));
}

// Waits for a running workspace move. The worker's lambda captures `this` and would otherwise
// touch a destroyed frame.
SettingFrame::~SettingFrame() {
    if (worker_.joinable()) worker_.join();
}

void SettingFrame::set_form(const SettingForm& f) {
    workspace_label_->setText(QString::fromStdString(f.workspace));
    font_size_->setText(QString::fromStdString(f.text_font_size));
    login_wait_->setText(QString::fromStdString(f.time_login_wait));
    allow_duplicates_->setChecked(f.allow_download_duplicates);
    skip_files_->setChecked(f.skip_download_files);
    skip_images_->setChecked(f.skip_download_images);
    skip_comment_images_->setChecked(f.skip_download_images_in_comments);
    file_types_->setText(QString::fromStdString(f.sift_file_types));
    automatic_download_->setChecked(f.allow_automatic_download);
    wait_scratch_->setText(QString::fromStdString(f.time_wait_scratch));
    stop_after_->setText(QString::fromStdString(f.stop_after_duplicate_count));
    refresh_latest_->setChecked(f.enable_automatic_refresh_latest);
    refresh_threshold_->setText(QString::fromStdString(f.threshold_automatic_refresh_latest));
}

// Builds the form by aggregate initialisation, so the values must stay in the same order as
// SettingForm's fields. Swapping two strings or two bools would still compile and silently store
// each value in the other's place.
SettingForm SettingFrame::form() const {
    return SettingForm{workspace_label_->text().toStdString(), font_size_->text().toStdString(),
                       login_wait_->text().toStdString(),   allow_duplicates_->isChecked(),
                       skip_files_->isChecked(),            skip_images_->isChecked(),
                       skip_comment_images_->isChecked(),   file_types_->text().toStdString(),
                       automatic_download_->isChecked(),    wait_scratch_->text().toStdString(),
                       stop_after_->text().toStdString(),   refresh_latest_->isChecked(),
                       refresh_threshold_->text().toStdString()};
}

QString SettingFrame::workspace_text() const { return workspace_label_->text(); }
LoadingWindow* SettingFrame::loading_window() const { return _loading_window; }

// Applies the form to the config before writing it out; if applying throws, `save_setting` is
// skipped. InvalidValueError is matched first, so a bad entry gets the input-type message. Any
// other std::exception is logged and reported as a save failure.
void SettingFrame::_on_save() {
    try {
        apply_setting_form(form(), config());
        save_setting(config());
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("所有设置已保存"));
    } catch (const InvalidValueError& e) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("输入类型错误: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("保存设置失败: ") + QString::fromUtf8(e.what()));
    }
}

void SettingFrame::_on_open_help() { prompter().open_url(QString::fromStdString(config().setting_help_page())); }

// An empty result from the directory dialog returns with no message. Picking the current directory
// is reported as an error. Otherwise the user must confirm that the built-in browser is closed
// before the move starts.
void SettingFrame::_choose_workspace() {
    const QString chosen = prompter().choose_directory(window(), QStringLiteral("选择工作目录"), workspace_text());
    if (chosen.isEmpty()) return;
    if (chosen == workspace_text()) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("工作目录未更改，不进行任何操作"));
        return;
    }
    if (!prompter().ask_ok_cancel(window(), QStringLiteral("注意"),
                                  QStringLiteral("软件自带的浏览器是否处于关闭状态？若未关闭，可通过“下载”界面中的“退出下载”关闭，否则可能会导致工作目录无法修改。")))
        return;
    start_move(chosen);
}

// The loading window is created before any earlier worker is joined. `move_finished_` is reset
// before the new thread starts, so once `worker_` is joinable again, `moving()` cannot see a stale
// true.
void SettingFrame::start_move(const QString& destination) {
    _loading_window = new LoadingWindow(this, QStringLiteral("正在处理，请稍候..."));
    if (worker_.joinable()) worker_.join();
    move_finished_ = false;
    const std::filesystem::path target = destination.toStdString();
    // The worker gets the target by value and reports only through the queue. A null `dbm_`
    // becomes an error message rather than a dereference. Success is pushed before
    // `move_finished_` is set, so a reader that sees the flag finds the final message already
    // queued.
    worker_ = std::thread([this, target] {
        auto push = [this](std::string kind, std::string text) {
            std::lock_guard lock(queue_mutex_);
            _task_queue.emplace_back(std::move(kind), std::move(text));
        };
        try {
            if (!dbm_) throw std::runtime_error("数据库管理器不可用");
            // Each step text handed to the callback is queued as a progress message.
            migrate_workspace(target, *dbm_, [&](const std::string& step) { push("progress", step); });
            push("success", "");
        } catch (const std::exception& e) {
            push("error", e.what());
        }
        move_finished_ = true;
    });
    // The first poll runs now, and it reschedules itself until a final message arrives.
    _poll_task_queue();
}

// Drains the queue one message at a time, holding the lock only to pop, so the worker is never
// blocked while dialogs are open. Example: with (progress, "copying") then (success, "") queued,
// the first message updates the loading text and the loop continues. The second closes the loading
// window, refreshes the label, saves and shows the restart notice, then returns without scheduling
// another poll.
void SettingFrame::_poll_task_queue() {
    while (true) {
        std::pair<std::string, std::string> message;
        {
            std::lock_guard lock(queue_mutex_);
            if (_task_queue.empty()) break;
            message = std::move(_task_queue.front());
            _task_queue.pop_front();
        }
        const auto& [kind, text] = message;
        if (kind == "progress") {
            if (_loading_window) _loading_window->update_text(QString::fromStdString(text));
            continue;
        }
        if (_loading_window) _loading_window->close_window();
        if (kind == "success") {
            // The label is read back from config, not from the chosen path, so it shows whatever
            // workspace the config holds after the move.
            workspace_label_->setText(QString::fromStdString(config().workspace().string()));
            try {
                save_setting(config());
                prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("操作成功，请重启软件"));
            } catch (const std::exception& e) {
                prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("操作失败: ") + QString::fromUtf8(e.what()));
            }
        } else {
            prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("操作失败: ") + QString::fromStdString(text));
        }
        return;
    }
    // The queue is empty and no final message has arrived yet, so check again in 100 ms on the UI
    // thread.
    QTimer::singleShot(100, this, &SettingFrame::_poll_task_queue);
}

}  // namespace tobrask
