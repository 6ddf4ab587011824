#pragma once
// The settings screen: every user setting as an entry or a check box, saving, the settings help, and
// the move of the workspace to another directory.

#include <deque>
#include <mutex>
#include <thread>

#include <QPointer>
#include <QScrollArea>

#include "config/setting_form.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace tobrask {

class LoadingWindow;
class MongoManager;

class SettingFrame : public QScrollArea {
    Q_OBJECT
public:
    // `dbm` (may be null in tests that never move the workspace) is stopped and started by the move.
    SettingFrame(QWidget* parent, MongoManager* dbm);
    ~SettingFrame() override;

    void _on_save();
    void _choose_workspace();
    void _poll_task_queue();
    void _on_open_help();

    SettingForm form() const;
    void set_form(const SettingForm& form);
    QString workspace_text() const;
    LoadingWindow* loading_window() const;
    bool moving() const { return worker_.joinable() && !move_finished_; }

private:
    void start_move(const QString& destination);

    MongoManager* dbm_;
    QLabel* workspace_label_;
    QLineEdit* font_size_;
    QLineEdit* login_wait_;
    QCheckBox* allow_duplicates_;
    QCheckBox* skip_files_;
    QCheckBox* skip_images_;
    QCheckBox* skip_comment_images_;
    QLineEdit* file_types_;
    QCheckBox* automatic_download_;
    QLineEdit* wait_scratch_;
    QLineEdit* stop_after_;
    QCheckBox* refresh_latest_;
    QLineEdit* refresh_threshold_;

    QPointer<LoadingWindow> _loading_window;
    std::mutex queue_mutex_;
    std::deque<std::pair<std::string, std::string>> _task_queue;
    std::thread worker_;
    std::atomic<bool> move_finished_{false};
};

}  // namespace tobrask
