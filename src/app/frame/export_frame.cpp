/*
 * Builds the batch export screen and runs one export at a time from it. The constructor lays out a
 * planet menu, a "last N days" control that fills the start and end entries, four grouping radios,
 * a talk/Q&A pair and an owner-only box, then connects each button to a slot. _on_export checks
 * the entries, counts the matching topics through the repository, asks for confirmation, creates a
 * timestamped folder and hands a BatchExportJob to a worker thread. The worker and the GUI share
 * the running flag and the progress queue through shared pointers, and _watch_progress_queue moves
 * queued progress into the locked progress window every 100 ms until drain returns false.
 */
#include "frame/export_frame.h"

#include "frame/planet_menu.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "config/config.h"
#include "errors.h"
#include "log/log.h"
#include "store/bson_convert.h"
#include "store/repository.h"
#include "ui/prompter.h"
#include "utils/integer.h"
#include "widget/export_window.h"

namespace tobrask {

namespace {

// The screen's logger, looked up by name on each call.
auto logger() { return get_logger("frame.export_frame"); }

// The label is given a parent, so Qt deletes it along with that parent; the text is read as UTF-8
// so the Chinese literals show correctly.
QLabel* label(QWidget* parent, const char* text) { return new QLabel(QString::fromUtf8(text), parent); }

// The stretches on both sides centre the widgets. The row has no parent when returned; the
// caller's addLayout takes ownership of it.
QHBoxLayout* centred_row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch();
    for (QWidget* w : widgets) row->addWidget(w);
    row->addStretch();
    return row;
}

}  // namespace

ExportFrame::ExportFrame(QWidget* parent) : ScreenFrame(parent) {
    setObjectName(QStringLiteral("exportFrame"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 30, 20, 20);
    column->setSpacing(10);

    planet_menu_ = new QComboBox(this);
    planet_menu_->setObjectName(QStringLiteral("exportPlanetMenu"));
    planet_menu_->setFixedWidth(150);
    auto* refresh = new QPushButton(QStringLiteral("刷新星球列表"), this);
    refresh->setObjectName(QStringLiteral("refreshPlanetsButton"));
    column->addLayout(centred_row({label(this, "选择星球: "), planet_menu_, refresh}));

    auto* box = new QFrame(this);
    box->setObjectName(QStringLiteral("timeRangeBox"));
    // The object-name selector limits the grey fill and rounded border to the box itself; the
    // entries and labels inside keep their own look.
    box->setStyleSheet(QStringLiteral("#timeRangeBox { background: #f5f5f5; border: 1px solid #e0e0e0; border-radius: 6px; }"));
    auto* box_rows = new QVBoxLayout(box);
    box_rows->setContentsMargins(16, 12, 16, 12);
    box_rows->setSpacing(8);
    // The entry starts at "1", so pressing apply without typing fills in the last day.
    days_entry_ = new QLineEdit(QStringLiteral("1"), box);
    days_entry_->setObjectName(QStringLiteral("daysEntry"));
    days_entry_->setFixedWidth(60);
    auto* apply = new QPushButton(QStringLiteral("应用"), box);
    apply->setObjectName(QStringLiteral("applyQuickTimeButton"));
    apply->setFixedWidth(60);
    box_rows->addLayout(centred_row({label(box, "快捷时间选择: 最近"), days_entry_, label(box, "天"), apply}));
    // The start and end entries start empty, and _on_export rejects them until they are filled by
    // hand or by the quick choice.
    start_entry_ = new QLineEdit(box);
    start_entry_->setObjectName(QStringLiteral("startEntry"));
    start_entry_->setPlaceholderText(QStringLiteral("起始时间 (YYYY-MM-DD HH:MM:SS)"));
    start_entry_->setFixedWidth(230);
    end_entry_ = new QLineEdit(box);
    end_entry_->setObjectName(QStringLiteral("endEntry"));
    end_entry_->setPlaceholderText(QStringLiteral("结束时间 (YYYY-MM-DD HH:MM:SS)"));
    end_entry_->setFixedWidth(230);
    box_rows->addLayout(centred_row({label(box, "起始时间: "), start_entry_}));
    box_rows->addLayout(centred_row({label(box, "结束时间: "), end_entry_}));
    auto* box_row = new QHBoxLayout;
    box_row->addStretch();
    box_row->addWidget(box);
    box_row->addStretch();
    column->addLayout(box_row);

    merge_group_ = new QButtonGroup(this);
    std::vector<QWidget*> merge_buttons;
    // Each radio's group id is the enum's integer value, which lets merge_option() cast
    // checkedId() straight back to MergeOptions.
    const std::pair<const char*, MergeOptions> merges[] = {{"按专栏合并", MergeOptions::ByColumn},
                                                           {"按月合并", MergeOptions::ByMonth},
                                                           {"按天合并", MergeOptions::ByDay},
                                                           {"不合并", MergeOptions::NoMerge}};
    for (const auto& [text, option] : merges) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), this);
        radio->setObjectName(QString::fromStdString(merge_option_value(option)) + QStringLiteral("Radio"));
        merge_group_->addButton(radio, static_cast<int>(option));
        merge_buttons.push_back(radio);
    }
    // The group is exclusive, so after this exactly one grouping is checked and merge_option()
    // never sees -1.
    merge_group_->button(static_cast<int>(MergeOptions::NoMerge))->setChecked(true);
    column->addLayout(centred_row({merge_buttons[0], merge_buttons[1], merge_buttons[2], merge_buttons[3]}));

    type_group_ = new QButtonGroup(this);
    auto* talks = new QRadioButton(QStringLiteral("导出话题"), this);
    talks->setObjectName(QStringLiteral("talkRadio"));
    auto* qas = new QRadioButton(QStringLiteral("导出问答"), this);
    qas->setObjectName(QStringLiteral("qaRadio"));
    // Ids 0 and 1 are what topic_type() and set_topic_type() rely on: 1 means "q&a", any other id
    // means "talk".
    type_group_->addButton(talks, 0);
    type_group_->addButton(qas, 1);
    talks->setChecked(true);
    column->addLayout(centred_row({talks, qas}));

    owner_box_ = new QCheckBox(QStringLiteral("仅导出星主帖子"), this);
    owner_box_->setObjectName(QStringLiteral("onlyOwnerBox"));
    column->addLayout(centred_row({owner_box_}));

    auto* export_button = new QPushButton(QStringLiteral("导出"), this);
    export_button->setObjectName(QStringLiteral("exportButton"));
    export_button->setFixedWidth(100);
    column->addLayout(centred_row({export_button}));
    column->addStretch();

    // textActivated fires only on a user choice; _select_planet then moves the current index to
    // the entry with that text.
    connect(planet_menu_, &QComboBox::textActivated, this, &ExportFrame::_select_planet);
    connect(refresh, &QPushButton::clicked, this, &ExportFrame::_refresh_planet_options);
    connect(apply, &QPushButton::clicked, this, &ExportFrame::_apply_quick_time);
    connect(export_button, &QPushButton::clicked, this, &ExportFrame::_on_export);
    // The menu is filled once here; links added later appear only after the refresh button is
    // pressed.
    _refresh_planet_options();
}

// Joining keeps a running std::thread from being destroyed while joinable, which would call
// std::terminate; it also blocks until a running export ends.
ExportFrame::~ExportFrame() {
    if (worker_.joinable()) worker_.join();
}

// The returned links are kept so selected_group_id() can map the shown name back to a group id.
void ExportFrame::_refresh_planet_options() { _links = fill_planet_menu(planet_menu_); }

// findText gives -1 for an unknown name, in which case the selection is left as it was.
void ExportFrame::_select_planet(const QString& name) {
    const int index = planet_menu_->findText(name);
    if (index >= 0) planet_menu_->setCurrentIndex(index);
}

// The placeholder, or any name not found in _links, yields 0.
std::int64_t ExportFrame::selected_group_id() const { return group_id_of(_links, planet_menu_->currentText()); }

MergeOptions ExportFrame::merge_option() const { return static_cast<MergeOptions>(merge_group_->checkedId()); }
std::string ExportFrame::topic_type() const { return type_group_->checkedId() == 1 ? "q&a" : "talk"; }
void ExportFrame::set_merge_option(MergeOptions option) { merge_group_->button(static_cast<int>(option))->setChecked(true); }
void ExportFrame::set_topic_type(const std::string& type) { type_group_->button(type == "q&a" ? 1 : 0)->setChecked(true); }
void ExportFrame::set_only_owner(bool on) { owner_box_->setChecked(on); }

// Parses the day count, turns away text that is not an integer, zero or less, or above the limit,
// then sets end to now() and start to exactly that many days earlier in end's time zone. Example:
// days = 7 puts start 7 × 24 hours before end.
void ExportFrame::_apply_quick_time() {
    long long days = 0;
    try {
        // With allow_empty_as_zero off, an empty entry throws InvalidValueError instead of
        // becoming 0, so it gets the "enter a valid day count" message.
        days = ensure_integer(days_entry_->text().toStdString(), {.allow_empty_as_zero = false});
    } catch (const InvalidValueError&) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("请输入有效的天数"));
        return;
    }
    if (days <= 0) {
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("天数必须是正整数"));
        return;
    }
    // 3,000,000 days is about 8,200 years; larger counts are refused before the subtraction.
    if (days > 3'000'000) {  // beyond the calendar
        prompter().show_error(window(), QStringLiteral("错误"), QStringLiteral("请输入有效的天数"));
        return;
    }
    // now is a std::function member, so the clock can be swapped; it defaults to now_cst.
    const ZonedTime end = now();
    const ZonedTime start(end.get_time_zone(), end.get_sys_time() - date::days(days));
    // Both entries are written with format_datetime_entry, the format that _on_export's
    // parse_datetime_entry reads back.
    end_entry_->setText(QString::fromStdString(format_datetime_entry(end)));
    start_entry_->setText(QString::fromStdString(format_datetime_entry(start)));
}

void ExportFrame::_on_export() {
    QWidget* top = window();
    // The flag is set true just before the worker starts and is read here, so a second click
    // during an export only shows a notice.
    if (export_running_->load()) {
        prompter().show_info(top, QStringLiteral("提示"), QStringLiteral("导出正在进行中, 请稍后再试"));
        return;
    }
    // Empty or badly formed text gives an empty optional, which the next check rejects.
    const auto start = parse_datetime_entry(start_entry_->text().toStdString());
    const auto end = parse_datetime_entry(end_entry_->text().toStdString());
    if (!start || !end) {
        prompter().show_error(top, QStringLiteral("错误"),
                              QStringLiteral("请输入正确的时间格式 (YYYY-MM-DD HH:MM:SS)，例如 2023-01-01 00:00:00"));
        return;
    }
    // The parsed pair is stored before the order check, so it also holds a pair that the next
    // check rejects.
    _start_date = start;
    _end_date = end;
    // Equal start and end pass; only a start strictly later than the end is refused.
    if (start->get_sys_time() > end->get_sys_time()) {
        prompter().show_error(top, QStringLiteral("错误"), QStringLiteral("起始时间不能晚于结束时间"));
        return;
    }
    const MergeOptions option = merge_option();
    const std::string type = topic_type();
    try {
        // The column check runs before the topic-kind check, so a Q&A export grouped by column on
        // a planet with no columns gets the "no columns" message.
        if (option == MergeOptions::ByColumn && repository::list_columns(selected_group_id()).empty()) {
            prompter().show_error(top, QStringLiteral("错误"), QStringLiteral("该星球不存在专栏"));
            return;
        }
        if (option == MergeOptions::ByColumn && type != "talk") {
            prompter().show_error(top, QStringLiteral("错误"), QStringLiteral("只有话题类型帖子才存在专栏"));
            return;
        }
        _group_id = selected_group_id();
        _only_owner = owner_box_->isChecked();
        // A MongoDB-style filter with $gte and $lte, so topics created exactly at the start or end
        // time are included.
        nlohmann::ordered_json range = {
            {"create_time", {{"$gte", make_date(start->get_sys_time())}, {"$lte", make_date(end->get_sys_time())}}}};
        if (type == "talk") {
            // When grouping by column, only talks that have a columns.name field are counted.
            if (option == MergeOptions::ByColumn) range["columns.name"] = {{"$exists", true}};
            _topic_count = repository::count_talk({.group_id = _group_id, .only_owner = _only_owner, .extra_filter = range});
        } else {
            // The Q&A count does not pass the owner-only switch.
            _topic_count = repository::count_qa({.group_id = _group_id, .extra_filter = range});
        }
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
        prompter().show_error(top, QStringLiteral("错误"), QStringLiteral("读取帖子失败: ") + QString::fromUtf8(e.what()));
        return;
    }
    // A zero count stops here, before the confirmation question.
    if (_topic_count == 0) {
        prompter().show_info(top, QStringLiteral("提示"), QStringLiteral("没有找到任何帖子"));
        return;
    }
    if (!prompter().ask_yes_no(top, QStringLiteral("确认"),
                               QStringLiteral("共有%1个帖子导出，确定吗？").arg(_topic_count)))
        return;

    // The folder sits under the configured export directory, named by the current time;
    // create_directories does not throw when the folder already exists.
    const std::filesystem::path folder = config().export_dir() / (current_datetime_str_2() + "-批量导出");
    try {
        std::filesystem::create_directories(folder);
    } catch (const std::exception& e) {
        prompter().show_error(top, QStringLiteral("错误"), QStringLiteral("无法创建导出目录: ") + QString::fromUtf8(e.what()));
        return;
    }
    // Recorded only after the folder has been created.
    last_export_dir_ = folder;
    // The window is a child of this frame; progress_window_ is a QPointer, so it becomes null if
    // the window is deleted.
    progress_window_ = new ExportProgressWindow(this, folder);
    progress_window_->lock();
    // The flag is set before the first message and before the thread starts, so the first drain
    // already sees an export running.
    export_running_->store(true);
    progress_queue_->put(0, "正在导出" + std::to_string(_topic_count) + "个帖子，请稍候...");
    // The job copies the shared pointers, so the worker keeps the queue and flag alive by itself.
    BatchExportJob job{folder, type, _group_id, _only_owner, *start, *end, _topic_count, progress_queue_, export_running_};
    // A finished worker can still be joinable; assigning a new thread to a joinable std::thread
    // would call std::terminate, so it is joined first.
    if (worker_.joinable()) worker_.join();
    // Option and job are captured by value; the worker reads nothing else from this frame.
    worker_ = std::thread([option, job] { run_batch_export(option, job); });
    _watch_progress_queue();
}

// Runs on the GUI thread and schedules itself again 100 ms later while drain returns true. The
// running flag is read fresh each tick so drain can tell when the worker has stopped; because this
// frame is the timer's context, a pending tick is dropped if the frame is destroyed.
void ExportFrame::_watch_progress_queue() {
    if (ExportProgressWindow::drain(progress_window_, *progress_queue_, export_running_->load()))
        QTimer::singleShot(100, this, &ExportFrame::_watch_progress_queue);
}

}  // namespace tobrask
