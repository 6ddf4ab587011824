/*
 * Declares the search screen's state: a query made of keyword, type, planet id and owner switch,
 * and results shown as card widgets with `_skip` and a fixed `_limit`. Found records or an error
 * text travel as `Page` values in `_data_queue`, declared beside `data_mutex_`. Export keeps its
 * running flag and progress queue behind shared pointers.
 */
#pragma once
// The search screen: talks or Q&As by keyword, planet and owner switch, ten cards a page, and the
// export of everything that matches.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QPointer>

#include "export/batch_export.h"
#include "frame/screen.h"
#include "store/models.h"
#include "store/repository.h"
#include "widget/export_window.h"
#include "widget/loading_window.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tobrask {

class CTkTopicCard;

class SearchFrame : public ScreenFrame {
    Q_OBJECT
public:
    explicit SearchFrame(QWidget* parent);
    ~SearchFrame() override;

    // The inputs of one query. `group_id` starts at 0 and `only_owner` at false unless the screen
    // sets them.
    struct QueryParams {
        std::string keyword;
        std::string type;  // "talk" or "q&a"
        std::int64_t group_id = 0;
        bool only_owner = false;
    };
    QueryParams _get_query_params() const;

    void _refresh_planet_options();
    void _on_search();
    void _on_search_next();
    void _on_search_last();
    void _on_search_first();
    void _on_export();
    void _watch_search_result();
    void _watch_progress_queue();

    QLineEdit* keyword_entry() const { return keyword_; }
    QLabel* count_label() const { return count_label_; }
    const std::vector<CTkTopicCard*>& cards() const { return _cards; }
    std::int64_t skip() const { return _skip; }
    void set_type(const std::string& type);
    void set_only_owner(bool on);
    // True while a loading window is alive. The QPointer turns null by itself once that window is
    // destroyed, so this becomes false with no manual reset.
    bool busy() const { return _loading_window != nullptr; }
    ExportProgressWindow* progress_window() const { return _progress_window; }
    bool export_running() const { return _export_running->load(); }

private:
    using Page = std::variant<std::vector<Talk>, std::vector<Qa>, std::string>;  // records, or an error text
    void open_busy();
    void close_busy();
    void start_search();
    std::int64_t count(const QueryParams& params) const;

    std::vector<CTkTopicCard*> _cards;
    std::vector<PlanetLink> _links;
    std::int64_t _skip = 0;
    // Fixed page size of ten records. It is const, so it cannot change after construction.
    const std::int64_t _limit = 10;
    bool _reach_first_page = false;
    std::mutex data_mutex_;
    std::deque<Page> _data_queue;
    // Shared ownership lets any holder of a copy of the pointer keep reading the flag, even after
    // this frame is gone.
    std::shared_ptr<std::atomic<bool>> _export_running = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<ProgressQueue> _progress_queue = std::make_shared<ProgressQueue>();
    QPointer<ExportProgressWindow> _progress_window;
    QPointer<LoadingWindow> _loading_window;
    std::vector<std::thread> threads_;
    std::string page_type_;

    QComboBox* planet_menu_;
    QButtonGroup* type_group_;
    QCheckBox* owner_box_;
    QLineEdit* keyword_;
    QLabel* count_label_;
    QVBoxLayout* results_;
};

}  // namespace tobrask
