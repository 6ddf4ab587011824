/*
 * Builds the main window behind a splash screen: a sidebar of buttons in grid column 0, plus five
 * screen frames created one at a time with the splash advancing after each. Frames and buttons are
 * stored in maps keyed by the same strings. Selection walks those keys, putting the chosen frame
 * into grid cell (0, 1) and taking the rest out. Quitting, by `on_quit` or by the title bar, stops
 * a running harvest only once, guarded by the `quitting_` flag.
 */
#include "shell/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "config/config.h"
#include "frame/download_frame.h"
#include "frame/export_frame.h"
#include "frame/help_frame.h"
#include "frame/search_frame.h"
#include "frame/setting_frame.h"
#include "frame/screen.h"
#include "shell/splash_screen.h"
#include "ui/colors.h"

namespace tobrask {

namespace {

// The sidebar entries, top to bottom.
struct ScreenEntry {
    const char* key;
    const char* label;
};
// Sidebar button order, top to bottom. Each key is shared by the button's object name, the button
// map and the screen map.
constexpr ScreenEntry kScreens[] = {
    {"download", "下载"}, {"search", "搜索"}, {"export", "导出"}, {"setting", "设置"}, {"help", "帮助"}};
// The order in which selection visits the keys.
constexpr const char* kVisitOrder[] = {"download", "search", "setting", "help", "export"};

// The selected button gets the highlight background and the others are transparent; all share the
// text colour and hover shade.
QString button_style(bool selected) {
    return QStringLiteral(
               "QPushButton { background: %1; color: %2; border: none; border-radius: 0; font-size: 11pt; }"
               "QPushButton:hover { background: %3; }")
        .arg(selected ? colors::css(colors::kSelected) : QStringLiteral("transparent"), colors::css(colors::kText),
             colors::css(colors::gray(70)));
}

}  // namespace

App::App(std::function<void(double)> on_progress, MongoManager* dbm) {
    setObjectName(QStringLiteral("mainWindow"));
    hide();
    // The splash lives on the stack, so it is destroyed when the constructor returns.
    // `processEvents` lets it paint before the slow frame construction begins.
    SplashScreen splash(this, QStringLiteral("正在启动..."));
    splash.show();
    QCoreApplication::processEvents();
    auto step = [&](double fraction) {
        splash.update_progress(fraction);
        if (on_progress) on_progress(fraction);
        QCoreApplication::processEvents();
    };

    _center_window(800, 600);
    setWindowTitle(QString::fromStdString(config().app_name));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Width is pinned at 800, while height may range from 600 up to the screen height and never
    // below 600. A 1080 px screen allows 600 to 1080; with no screen the range is 600 to 600.
    const int screen_height = screen ? screen->geometry().height() : 600;
    setMinimumSize(800, 600);
    setMaximumSize(800, std::max(600, screen_height));
    setAutoFillBackground(true);

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(0);
    grid_->setRowStretch(0, 1);
    grid_->setColumnStretch(1, 1);

    build_sidebar();
    step(0.1);
    download_frame_ = new DownloadFrame(this);
    screens_["download"] = download_frame_;
    step(0.2);
    screens_["search"] = new SearchFrame(this);
    step(0.3);
    screens_["setting"] = new SettingFrame(this, dbm);
    step(0.4);
    screens_["help"] = new HelpFrame(this);
    step(0.6);
    screens_["export"] = new ExportFrame(this);
    step(0.7);
    // All frames start hidden, so selection alone decides which one is visible.
    for (auto& [key, frame] : screens_) frame->hide();
    step(1.0);

    splash.close();
    QCoreApplication::processEvents();
    show();
    _select_frame_by_name("download");
}

void App::build_sidebar() {
    sidebar_frame_ = new QFrame(this);
    sidebar_frame_->setObjectName(QStringLiteral("sidebarFrame"));
    colors::fill_background(*sidebar_frame_, colors::kSidebar);
    auto* layout = new QVBoxLayout(sidebar_frame_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QLabel(QString::fromStdString(config().app_name), sidebar_frame_);
    title->setObjectName(QStringLiteral("sidebarTitle"));
    QFont font = title->font();
    font.setPointSize(15);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::kTitle)));
    title->setAlignment(Qt::AlignCenter);
    auto* title_box = new QHBoxLayout;
    title_box->setContentsMargins(20, 20, 20, 20);
    title_box->addWidget(title);
    layout->addLayout(title_box);

    for (const auto& s : kScreens) {
        auto* button = new QPushButton(QString::fromUtf8(s.label), sidebar_frame_);
        button->setObjectName(QString::fromUtf8(s.key) + QStringLiteral("Button"));
        button->setFixedHeight(40);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(button_style(false));
        button->setCursor(Qt::PointingHandCursor);
        const std::string key = s.key;
        // The key is copied into the lambda as a std::string, so each button selects its own
        // screen.
        connect(button, &QPushButton::clicked, this, [this, key] { _select_frame_by_name(key); });
        layout->addWidget(button);
        buttons_[s.key] = button;
    }
    layout->addStretch(1);
    sidebar_frame_->setMinimumWidth(140);
    grid_->addWidget(sidebar_frame_, 0, 0);
}

// Every frame except the chosen one is taken out of the grid and hidden; the chosen one is added
// at (0, 1). An unknown key matches none, so all frames are hidden and `selected_` stays empty.
void App::_select_frame_by_name(const std::string& key) {
    selected_.clear();
    for (const char* name : kVisitOrder) {
        QWidget* frame = screens_.at(name);
        if (key == name) {
            buttons_.at(name)->setStyleSheet(button_style(true));
            grid_->addWidget(frame, 0, 1);
            frame->show();
            selected_ = key;
        } else {
            buttons_.at(name)->setStyleSheet(button_style(false));
            grid_->removeWidget(frame);
            frame->hide();
        }
    }
}

// Returns null for an unknown key instead of throwing.
QWidget* App::screen(const std::string& key) const {
    auto it = screens_.find(key);
    return it == screens_.end() ? nullptr : it->second;
}

QPushButton* App::button(const std::string& key) const {
    auto it = buttons_.find(key);
    return it == buttons_.end() ? nullptr : it->second;
}

void App::on_quit() {
    prepare_quit();
    close();
}

// The `quitting_` flag makes this run once. `on_quit` calls `close()`, which delivers a close
// event to `closeEvent`, and that second call returns at once.
void App::prepare_quit() {
    if (quitting_) return;
    quitting_ = true;
    if (download_frame_ && download_frame_->harvest_browser_open()) download_frame_->stop_harvest();
}

// The title bar's close goes the same way as on_quit. (Calling close() again from here would be a
// no-op: Qt ignores a close request while one is being handled.)
void App::closeEvent(QCloseEvent* event) {
    // Accepting lets the window close after the harvest stop has been requested.
    prepare_quit();
    event->accept();
}

}  // namespace tobrask
