/*
 * Builds the search screen and runs searches and exports off the GUI thread. The filters and
 * keyword give QueryParams; a new search counts on the GUI thread, then start_search starts a
 * thread that fetches one page at _skip/_limit and pushes a Page (talks, Q&As or an error string)
 * into _data_queue under data_mutex_. _watch_search_result polls that queue every 100 ms, rebuilds
 * the cards and closes the busy window. An export counts, confirms through a dialog, creates a
 * folder and runs export_search_results on another thread, with progress polled the same way.
 * Every thread goes into threads_ and is joined in the destructor.
 */
#include "frame/search_frame.h"

#include "frame/planet_menu.h"

#include <pthread.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "config/config.h"
#include "export/search_export.h"
#include "log/log.h"
#include "ui/prompter.h"
#include "widget/card.h"
#include "widget/export_confirm_dialog.h"

namespace tobrask {

namespace {

auto logger() { return get_logger("frame.search_frame"); }

// Counting and exporting call this without paging values, so skip and limit stay 0 for them.
TopicQuery to_query(const SearchFrame::QueryParams& p, std::int64_t skip = 0, std::int64_t limit = 0) {
    return TopicQuery{.keyword = p.keyword, .skip = skip, .limit = limit, .group_id = p.group_id, .only_owner = p.only_owner};
}

QPushButton* button(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

}  // namespace

SearchFrame::SearchFrame(QWidget* parent) : ScreenFrame(parent) {
    setObjectName(QStringLiteral("searchFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 10);
    column->setSpacing(8);

    auto* filters = new QHBoxLayout;
    planet_menu_ = new QComboBox(this);
    planet_menu_->setObjectName(QStringLiteral("searchPlanetMenu"));
    planet_menu_->setFixedWidth(200);
    auto* refresh = button(this, "刷新星球列表", "refreshPlanetsButton");
    type_group_ = new QButtonGroup(this);
    auto* qa = new QRadioButton(QStringLiteral("问答"), this);
    qa->setObjectName(QStringLiteral("qaRadio"));
    auto* talk = new QRadioButton(QStringLiteral("话题"), this);
    talk->setObjectName(QStringLiteral("talkRadio"));
    // Ids are q&a = 1 and talk = 0; the Q&A radio is added first, but talk is the one checked at
    // start.
    type_group_->addButton(qa, 1);
    type_group_->addButton(talk, 0);
    talk->setChecked(true);
    owner_box_ = new QCheckBox(QStringLiteral("仅看星主帖子"), this);
    owner_box_->setObjectName(QStringLiteral("onlyOwnerBox"));
    for (QWidget* w : std::initializer_list<QWidget*>{planet_menu_, refresh, qa, talk, owner_box_}) filters->addWidget(w);
    filters->addStretch();
    column->addLayout(filters);

    auto* keyword_bar = new QHBoxLayout;
    keyword_ = new QLineEdit(this);
    keyword_->setObjectName(QStringLiteral("keywordEntry"));
    keyword_->setFixedSize(200, 30);
    auto* search = button(this, "搜索", "searchButton");
    count_label_ = new QLabel(this);
    count_label_->setObjectName(QStringLiteral("countLabel"));
    keyword_bar->addWidget(keyword_);
    keyword_bar->addWidget(search);
    keyword_bar->addWidget(count_label_);
    keyword_bar->addStretch();
    column->addLayout(keyword_bar);

    auto* paging = new QHBoxLayout;
    auto* last = button(this, "上一页", "lastPageButton");
    auto* next = button(this, "下一页", "nextPageButton");
    auto* first = button(this, "首页", "firstPageButton");
    auto* export_button = button(this, "导出搜索结果", "exportResultsButton");
    for (QPushButton* b : {last, next, first, export_button}) paging->addWidget(b);
    paging->addStretch();
    column->addLayout(paging);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("resultList"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setObjectName(QStringLiteral("resultListContent"));
    list->setStyleSheet(QStringLiteral("#resultListContent { background: white; }"));
    results_ = new QVBoxLayout(list);
    results_->setContentsMargins(20, 10, 20, 10);
    results_->setSpacing(20);
    // This stretch stays last: cards are inserted at indexes before it, which keeps them packed at
    // the top.
    results_->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    connect(refresh, &QPushButton::clicked, this, &SearchFrame::_refresh_planet_options);
    connect(search, &QPushButton::clicked, this, &SearchFrame::_on_search);
    // Enter in the keyword entry runs the same search as the button.
    connect(keyword_, &QLineEdit::returnPressed, this, &SearchFrame::_on_search);
    connect(next, &QPushButton::clicked, this, &SearchFrame::_on_search_next);
    connect(last, &QPushButton::clicked, this, &SearchFrame::_on_search_last);
    connect(first, &QPushButton::clicked, this, &SearchFrame::_on_search_first);
    connect(export_button, &QPushButton::clicked, this, &SearchFrame::_on_export);
    _refresh_planet_options();
    keyword_->setFocus();
}

// Joins every search and export thread, so a running export keeps the destructor waiting until it
// ends.
SearchFrame::~SearchFrame() {
    for (auto& t : threads_)
        if (t.joinable()) t.join();
}

void SearchFrame::_refresh_planet_options() { _links = fill_planet_menu(planet_menu_); }

void SearchFrame::set_type(const std::string& type) { type_group_->button(type == "q&a" ? 1 : 0)->setChecked(true); }
void SearchFrame::set_only_owner(bool on) { owner_box_->setChecked(on); }

// The keyword is trimmed, and an unknown planet name gives group id 0.
SearchFrame::QueryParams SearchFrame::_get_query_params() const {
    QueryParams p;
    p.keyword = keyword_->text().trimmed().toStdString();
    p.type = type_group_->checkedId() == 1 ? "q&a" : "talk";
    p.group_id = group_id_of(_links, planet_menu_->currentText());
    p.only_owner = owner_box_->isChecked();
    return p;
}

std::int64_t SearchFrame::count(const QueryParams& p) const {
    return p.type == "q&a" ? repository::count_qa(to_query(p)) : repository::count_talk(to_query(p));
}

// At most one loading window exists at a time; repeated page clicks reuse it.
void SearchFrame::open_busy() {
    if (!_loading_window) _loading_window = new LoadingWindow(this, QStringLiteral("正在处理，请稍候..."));
}

void SearchFrame::close_busy() {
    if (_loading_window) _loading_window->close_window();
    _loading_window = nullptr;
}

// A new search always starts from the first page and counts first, so a zero result never starts a
// page thread.
void SearchFrame::_on_search() {
    open_busy();
    _skip = 0;
    std::int64_t n = 0;
    try {
        n = count(_get_query_params());
    } catch (const std::exception& e) {
        close_busy();
        log_exception(*logger(), spdlog::level::err, e.what());
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("搜索失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    count_label_->setText(QStringLiteral("总帖数: %1").arg(n));
    if (n == 0) {
        close_busy();
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("没有搜索到相关内容"));
        return;
    }
    start_search();
}

// The skip moves on without checking the count; if that page comes back empty,
// _watch_search_result steps back. Example with _limit 20: skip 40 becomes 60, the page is empty,
// and skip returns to 40.
void SearchFrame::_on_search_next() {
    open_busy();
    _skip += _limit;
    start_search();
}

// On the first page, the same page is fetched again and a flag asks for a "first page" notice
// after it shows; otherwise the skip moves back one page, clamped at 0.
void SearchFrame::_on_search_last() {
    open_busy();
    if (_skip == 0) _reach_first_page = true;
    else _skip = std::max<std::int64_t>(0, _skip - _limit);
    start_search();
}

void SearchFrame::_on_search_first() {
    open_busy();
    _skip = 0;
    start_search();
}

// page_type_ records the kind of this request. The thread captures this but only touches
// _data_queue, under the mutex; each call adds one thread to threads_.
void SearchFrame::start_search() {
    const QueryParams params = _get_query_params();
    const TopicQuery query = to_query(params, _skip, _limit);
    page_type_ = params.type;
    threads_.emplace_back([this, query, qa = params.type == "q&a"] {
        // Names the thread for debuggers and process listings; the name fits the 16-byte pthread
        // limit.
        pthread_setname_np(pthread_self(), "search_thread");
        Page page;
        try {
            if (qa) page = repository::search_qa(query).to_vector();
            else page = repository::search_talk(query).to_vector();
        } catch (const std::exception& e) {
            // A failure travels to the GUI as the string alternative of Page instead of an
            // exception.
            page = std::string(e.what());
        }
        std::lock_guard lock(data_mutex_);
        _data_queue.push_back(std::move(page));
    });
    _watch_search_result();
}

// Takes at most one page per tick, oldest first, so results from several quick clicks show in the
// order they arrived.
void SearchFrame::_watch_search_result() {
    std::optional<Page> page;
    {
        std::lock_guard lock(data_mutex_);
        if (!_data_queue.empty()) {
            page = std::move(_data_queue.front());
            _data_queue.pop_front();
        }
    }
    if (!page) {
        QTimer::singleShot(100, this, &SearchFrame::_watch_search_result);
        return;
    }
    // The old cards go before the error and empty checks, so a failed or empty page leaves the
    // list blank.
    for (CTkTopicCard* card : _cards) card->deleteLater();
    _cards.clear();
    if (const auto* error = std::get_if<std::string>(&*page)) {
        close_busy();
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("搜索失败: ") + QString::fromStdString(*error));
        return;
    }
    // Counts the entries of whichever vector the page holds; the string case gives 0.
    const size_t size = std::visit([](const auto& v) -> size_t {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) return 0;
        else return v.size();
    }, *page);
    if (size == 0) {
        // Undoes the step made by the next button, keeping the last offset that had results.
        if (_skip > 0) _skip -= _limit;
        close_busy();
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("没有搜索到相关内容"));
        return;
    }
    QWidget* list = results_->parentWidget();
    // Inserting from index 0 upward keeps the new cards above the trailing stretch.
    int index = 0;
    if (auto* talks = std::get_if<std::vector<Talk>>(&*page))
        for (const Talk& t : *talks) _cards.push_back(new CTkTalkCard(list, t));
    if (auto* qas = std::get_if<std::vector<Qa>>(&*page))
        for (const Qa& q : *qas) _cards.push_back(new CTkQaCard(list, q));
    for (CTkTopicCard* card : _cards) results_->insertWidget(index++, card);
    // Handles pending events so the new cards can lay out before the busy window closes.
    QCoreApplication::processEvents();
    close_busy();
    // The notice comes after the page is shown, and the flag is cleared so it appears once.
    if (_reach_first_page) {
        _reach_first_page = false;
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("已经是第一页了"));
    }
}

void SearchFrame::_on_export() {
    // The shared flag turns away a second export while one is running.
    if (_export_running->load()) {
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("导出正在进行中, 请稍后再试"));
        return;
    }
    const QueryParams params = _get_query_params();
    std::int64_t n = 0;
    try {
        n = count(params);
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("搜索失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    if (n == 0) {
        prompter().show_info(window(), QStringLiteral("提示"), QStringLiteral("没有找到任何帖子"));
        return;
    }
    auto* dialog = new ExportConfirmDialog(window(), n);
    // Only the confirmation and the chosen grouping come back from the dialog; a refusal stops
    // here with nothing created.
    const auto [confirmed, merge] = dialog->get_result();
    if (!confirmed) return;
    const std::filesystem::path folder = config().export_dir() / (current_datetime_str_2() + "-批量导出");
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::exception& e) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("无法创建导出目录: ") + QString::fromUtf8(e.what()));
        return;
    }
    _progress_window = new ExportProgressWindow(this, folder);
    _progress_window->lock();
    // The flag is set before the thread starts, so the first drain sees an export running.
    _export_running->store(true);
    // The lambda captures copies of the parameters and the shared pointers, not this, so the
    // export thread never touches the frame.
    threads_.emplace_back([params, n, merge, folder, queue = _progress_queue, running = _export_running] {
        pthread_setname_np(pthread_self(), "export_thread");
        export_search_results(SearchExportJob{.query = to_query(params), .qa = params.type == "q&a", .topic_count = n,
                                              .merge = merge, .folder = folder, .progress_queue = queue,
                                              .export_running = running});
    });
    _watch_progress_queue();
}

// Same polling as the batch export screen: drain the queue into the window, then schedule again
// after 100 ms while drain returns true.
void SearchFrame::_watch_progress_queue() {
    if (ExportProgressWindow::drain(_progress_window, *_progress_queue, _export_running->load()))
        QTimer::singleShot(100, this, &SearchFrame::_watch_progress_queue);
}

}  // namespace tobrask
