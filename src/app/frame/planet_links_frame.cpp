/*
 * Implements the planet link bar and the dialog that adds a link. The bar keeps links_ as read
 * from the repository and the combo box lists their names, with a placeholder item when there are
 * none. Choosing records a use time, deleting removes the link by its shown name, and adding opens
 * at most one dialog. The dialog lets PlanetLink::make and the repository reject bad input, then
 * refreshes the bar and selects the new name before closing. Repository failures are caught and
 * logged throughout.
 */
#include "frame/planet_links_frame.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/config.h"
#include "errors.h"
#include "log/log.h"
#include "store/repository.h"
#include "ui/prompter.h"

namespace tobrask {

namespace {
// Shown when links_ is empty; the empty checks in _on_choose and _on_delete make sure it is never
// sent to the repository.
const QString kPlaceholder = QStringLiteral("请先新增星球链接");
auto logger() { return get_logger("frame.planet_links_frame"); }
}  // namespace

PlanetLinksFrame::PlanetLinksFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("planetLinksFrame"));
    setFixedHeight(50);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 0);
    row->setSpacing(10);
    menu_ = new QComboBox(this);
    menu_->setObjectName(QStringLiteral("planetMenu"));
    menu_->setFixedWidth(155);
    auto* add = new QPushButton(QStringLiteral("新增星球"), this);
    add->setObjectName(QStringLiteral("addPlanetButton"));
    auto* remove = new QPushButton(QStringLiteral("删除星球"), this);
    remove->setObjectName(QStringLiteral("deletePlanetButton"));
    row->addWidget(menu_);
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    connect(menu_, &QComboBox::activated, this, &PlanetLinksFrame::_on_choose);
    connect(add, &QPushButton::clicked, this, &PlanetLinksFrame::_on_add);
    connect(remove, &QPushButton::clicked, this, &PlanetLinksFrame::_on_delete);
    refresh_options();
}

// A failed read is logged and the list cleared, so the menu then shows only the placeholder.
void PlanetLinksFrame::refresh_options() {
    try {
        links_ = repository::list_planet_links();
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, std::string("读取星球链接失败: ") + e.what());
        links_.clear();
    }
    menu_->clear();
    // Adding to a cleared combo box makes the first item current, so the first link in repository
    // order is selected.
    for (const auto& link : links_) menu_->addItem(QString::fromStdString(link.name));
    if (links_.empty()) {
        menu_->addItem(kPlaceholder);
        menu_->setCurrentIndex(0);
    }
}

// An unknown name leaves the selection as it was.
void PlanetLinksFrame::select_option(const QString& name) {
    const int index = menu_->findText(name);
    if (index >= 0) menu_->setCurrentIndex(index);
}

QString PlanetLinksFrame::selection() const { return menu_->currentText(); }

QStringList PlanetLinksFrame::option_names() const {
    QStringList names;
    for (int i = 0; i < menu_->count(); ++i) names << menu_->itemText(i);
    return names;
}

// Links are matched by name; if two links share a name, the first in links_ is returned.
std::optional<PlanetLink> PlanetLinksFrame::selected_link() const {
    const std::string name = selection().toStdString();
    for (const auto& link : links_)
        if (link.name == name) return link;
    return std::nullopt;
}

// activated fires on every user choice, including picking the same entry again. The empty check
// skips the placeholder, and a failed update is only logged while the choice stays on screen.
void PlanetLinksFrame::_on_choose(int index) {
    if (index < 0 || links_.empty()) return;
    try {
        repository::update_planet_link_time(menu_->itemText(index).toStdString());
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
    }
}

// The menu is rebuilt even after a failed delete, so it keeps matching what the repository holds.
void PlanetLinksFrame::_on_delete() {
    if (links_.empty()) return;
    try {
        repository::delete_planet_link(selection().toStdString());
    } catch (const std::exception& e) {
        log_exception(*logger(), spdlog::level::err, e.what());
        prompter().show_error(this, QStringLiteral("提示"), QStringLiteral("系统错误: ") + QString::fromUtf8(e.what()));
    }
    refresh_options();
}

// add_window_ is a QPointer, and the dialog deletes itself on close, so a click while it is open
// does nothing and the next click after closing opens a new one.
void PlanetLinksFrame::_on_add() {
    if (add_window_) return;
    add_window_ = new AddLinkWindow(window(), this);
}

// The dialog is a child of the main window, is application-modal, and shows itself from the
// constructor.
AddLinkWindow::AddLinkWindow(QWidget* main_window, PlanetLinksFrame* links) : QDialog(main_window), links_(links) {
    setObjectName(QStringLiteral("addLinkWindow"));
    setWindowTitle(QStringLiteral("新增星球链接"));
    // Deletion on close is what clears the bar's QPointer, which lets the next add open a new
    // dialog.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 40, 20, 20);
    layout->setSpacing(12);
    name_entry_ = new QLineEdit(this);
    name_entry_->setObjectName(QStringLiteral("nameEntry"));
    name_entry_->setPlaceholderText(QStringLiteral("输入星球名称"));
    link_entry_ = new QLineEdit(this);
    link_entry_->setObjectName(QStringLiteral("linkEntry"));
    link_entry_->setPlaceholderText(QStringLiteral("输入星球链接"));
    auto* add = new QPushButton(QStringLiteral("添加"), this);
    add->setObjectName(QStringLiteral("addButton"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The casts give the initializer list a single element type, QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(name_entry_), static_cast<QWidget*>(link_entry_),
                       static_cast<QWidget*>(add), static_cast<QWidget*>(cancel)}) {
        w->setFixedWidth(200);
        layout->addWidget(w, 0, Qt::AlignHCenter);
    }
    layout->addStretch();
    // As the default button, add is triggered by Enter from either entry.
    add->setDefault(true);
    connect(add, &QPushButton::clicked, this, &AddLinkWindow::_on_add);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    setFixedSize(400, 250);
    setWindowModality(Qt::ApplicationModal);
    if (main_window) {
        const QRect r = main_window->geometry();
        // Centres the 400 × 250 dialog on the main window; for example, a window at x = 100 with
        // width 1000 gives x = 100 + (1000 − 400) / 2 = 400.
        move(r.x() + (r.width() - 400) / 2, r.y() + (r.height() - 250) / 2);
    }
    show();
}

void AddLinkWindow::set_texts(const QString& name, const QString& link) {
    name_entry_->setText(name);
    link_entry_->setText(link);
}

// Both entries are trimmed before validation. On any failure the dialog stays open with its text,
// so the input can be corrected; a ValidationError shows the name and link-format hint, and other
// errors show their own message.
void AddLinkWindow::_on_add() {
    const std::string name = name_entry_->text().trimmed().toStdString();
    const std::string link = link_entry_->text().trimmed().toStdString();
    auto log = logger();
    try {
        repository::add_planet_link(PlanetLink::make(name, link));
    } catch (const ValidationError&) {
        log_exception(*log, spdlog::level::err, "星球链接无效");
        prompter().show_info(this, QStringLiteral("提示"),
                             QStringLiteral("1. 名字必须长于1个字符\n2. 链接的正确格式类似 ") +
                                 QString::fromStdString(config().web_origin) + QStringLiteral("/group/51122414412554"));
        return;
    } catch (const InvalidValueError& e) {
        log_exception(*log, spdlog::level::err, e.what());
        prompter().show_error(this, QStringLiteral("提示"), QString::fromUtf8(e.what()));
        return;
    } catch (const std::exception& e) {
        log_exception(*log, spdlog::level::err, e.what());
        prompter().show_error(this, QStringLiteral("提示"), QStringLiteral("系统错误: ") + QString::fromUtf8(e.what()));
        return;
    }
    // The refresh must come before the select, because the new name is not in the menu until the
    // links are read again.
    links_->refresh_options();
    links_->select_option(QString::fromStdString(name));
    // Closing deletes the dialog because of WA_DeleteOnClose.
    close();
}

}  // namespace tobrask
