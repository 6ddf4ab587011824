/*
 * Declares the batch export screen. Its slots are public, and accessors and setters expose the
 * entries, grouping, topic kind, owner switch, progress window and last folder. The fields split
 * into the last validated request, state shared with the worker thread, and the child widgets that
 * Qt owns.
 */
#pragma once
// The batch export screen: planet, date-time range, grouping, topic kind and owner switch, then an
// export on a worker thread with its progress shown in a locked progress window.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QPointer>

#include "export/batch_export.h"
#include "frame/screen.h"
#include "store/models.h"
#include "widget/export_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace tobrask {


// The settings are read from the widgets only inside _on_export, which copies them into the
// underscore fields before starting the worker.
class ExportFrame : public ScreenFrame {
    Q_OBJECT
public:
    explicit ExportFrame(QWidget* parent);
    ~ExportFrame() override;

    void _refresh_planet_options();
    void _select_planet(const QString& name);
    void _apply_quick_time();
    void _on_export();
    void _watch_progress_queue();

    // The clock of the quick time choice (tests replace it).
    std::function<ZonedTime()> now = now_cst;

    QLineEdit* days_entry() const { return days_entry_; }
    QLineEdit* start_entry() const { return start_entry_; }
    QLineEdit* end_entry() const { return end_entry_; }
    void set_merge_option(MergeOptions option);
    void set_topic_type(const std::string& type);
    void set_only_owner(bool on);
    ExportProgressWindow* progress_window() const { return progress_window_; }
    bool export_running() const { return export_running_->load(); }
    std::filesystem::path last_export_dir() const { return last_export_dir_; }

private:
    std::int64_t selected_group_id() const;
    MergeOptions merge_option() const;
    std::string topic_type() const;

    // The links from the last menu fill, in menu order; names are matched against them.
    std::vector<PlanetLink> _links;
    // Empty until _on_export has parsed both entries.
    std::optional<ZonedTime> _start_date, _end_date;
    std::int64_t _group_id = 0;
    bool _only_owner = false;
    // The last count computed by _on_export; the confirmation and the job both use it.
    std::int64_t _topic_count = 0;
    // Shared with the worker, which receives a copy of the pointer in its job; its value decides
    // whether a new export may start.
    std::shared_ptr<std::atomic<bool>> export_running_ = std::make_shared<std::atomic<bool>>(false);
    // The worker fills this queue and the GUI drains it; both hold the pointer.
    std::shared_ptr<ProgressQueue> progress_queue_ = std::make_shared<ProgressQueue>();
    // Becomes null when the window is deleted; drain receives it in that state too.
    QPointer<ExportProgressWindow> progress_window_;
    std::filesystem::path last_export_dir_;
    // Joined before each reuse and in the destructor.
    std::thread worker_;

    QComboBox* planet_menu_;
    QLineEdit* days_entry_;
    QLineEdit* start_entry_;
    QLineEdit* end_entry_;
    QButtonGroup* merge_group_;
    QButtonGroup* type_group_;
    QCheckBox* owner_box_;
};

}  // namespace tobrask
