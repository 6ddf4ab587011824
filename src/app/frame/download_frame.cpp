/*
 * Builds the download screen: a planet-link list, four control buttons, a log box and a clear
 * button. The frame owns a QueueHandler and the Spider that writes to it. Spider::start runs on
 * harvest_thread_ and Spider::stop on stop_thread_, so these calls run off the UI thread; resume
 * and pause are called directly. A 100 ms timer moves queued log records into the log box on the
 * UI thread. The destructor stops a running harvest and joins both threads before the Spider is
 * destroyed.
 */
#include "frame/download_frame.h"

#include <pthread.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "config/config.h"
#include "frame/planet_links_frame.h"
#include "ui/prompter.h"
#include "widget/logbox.h"

namespace tobrask {

namespace {

// Gives each button a minimum width of 50 and an object name.
QPushButton* make_button(QWidget* parent, const char* text, const char* name) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setMinimumWidth(50);
    return button;
}

}  // namespace

DownloadFrame::DownloadFrame(QWidget* parent, Spider::BrowserFactory factory) : ScreenFrame(parent) {
    setObjectName(QStringLiteral("downloadFrame"));
    // Created first because the Spider is built with it and writes its log records into it.
    queue_handler = std::make_shared<QueueHandler>();
    spider = std::make_unique<Spider>(queue_handler, std::move(factory));

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    links_ = new PlanetLinksFrame(this);
    grid->addWidget(links_, 0, 0);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 10, 20, 10);
    buttons->setSpacing(10);
    auto* open = make_button(this, "打开星球", "openPlanetButton");
    auto* start = make_button(this, "开始下载", "startDownloadButton");
    auto* pause = make_button(this, "暂停下载", "pauseDownloadButton");
    auto* stop = make_button(this, "退出下载", "stopDownloadButton");
    for (QPushButton* b : {open, start, pause, stop}) buttons->addWidget(b);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 0);

    log_box_ = new CTkLogBox(this);
    auto* log_row = new QHBoxLayout;
    log_row->setContentsMargins(20, 0, 20, 0);
    log_row->addWidget(log_box_);
    grid->addLayout(log_row, 2, 0);
    // Row 2 stretches, so the log box takes any extra height.
    grid->setRowStretch(2, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 10);
    auto* clear = make_button(this, "清除日志", "clearLogButton");
    footer->addWidget(clear);
    footer->addStretch();
    auto* footer_frame = new QWidget(this);
    footer_frame->setFixedHeight(50);
    footer_frame->setLayout(footer);
    grid->addWidget(footer_frame, 3, 0);

    connect(open, &QPushButton::clicked, this, &DownloadFrame::_on_open_planet);
    connect(start, &QPushButton::clicked, this, &DownloadFrame::_on_start_download);
    connect(pause, &QPushButton::clicked, this, &DownloadFrame::_on_pause_download);
    connect(stop, &QPushButton::clicked, this, &DownloadFrame::_on_stop_download);
    connect(clear, &QPushButton::clicked, this, &DownloadFrame::_on_clear_log);

    poll_timer_ = new QTimer(this);
    poll_timer_->setInterval(100);
    // The timer fires on the UI thread, so log-box writes happen there and not on the harvest
    // thread.
    connect(poll_timer_, &QTimer::timeout, this, &DownloadFrame::_poll_log_queue);
    poll_timer_->start();
}

DownloadFrame::~DownloadFrame() {
    // The harvest and stop threads use the harvester: end them before it goes.
    if (spider->harvesting()) spider->stop();
    if (stop_thread_.joinable()) stop_thread_.join();
    if (harvest_thread_.joinable()) harvest_thread_.join();
}

// Joins a harvest thread whose harvest has ended. The thread stays joinable until joined, and
// assigning a new std::thread to a joinable one calls std::terminate.
void DownloadFrame::join_finished_threads() {
    if (harvest_thread_.joinable() && !spider->harvesting()) harvest_thread_.join();
}

void DownloadFrame::_on_open_planet() {
    if (spider->browser()) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("浏览器已打开, 无需重复点击"));
        return;
    }
    // With no selected link, the user is told to add one and nothing starts.
    const auto link = links_->selected_link();
    if (!link) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("请先添加一个星球链接"));
        return;
    }
    join_finished_threads();
    if (harvest_thread_.joinable()) {
        // A previous harvest is still launching or ending; the harvester refuses a second one.
        spider->start(link->link, std::filesystem::absolute(config().download_dir() / link->group_id()));
        return;
    }
    // url and folder are copied into the thread, because link is local to this call.
    const std::string url = link->link;
    const std::filesystem::path folder = std::filesystem::absolute(config().download_dir() / link->group_id());
    harvest_thread_ = std::thread([this, url, folder] {
        // Names the harvest thread "spider", so it can be told apart in debuggers and process
        // lists.
        pthread_setname_np(pthread_self(), "spider");
        spider->start(url, folder);
    });
}

void DownloadFrame::_on_start_download() {
    if (!spider->browser()) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("浏览器未打开, 请先点击'打开星球'打开浏览器"));
        return;
    }
    spider->resume();
}

void DownloadFrame::_on_pause_download() {
    if (!spider->browser()) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("浏览器未打开, 请先点击'打开星球'打开浏览器"));
        return;
    }
    spider->pause();
}

void DownloadFrame::_on_stop_download() {
    if (!spider->browser()) {
        prompter().show_info(this, QStringLiteral("提示"), QStringLiteral("浏览器未打开, 无需退出"));
        return;
    }
    // Joins any earlier stop thread before reassigning it, so a second click cannot destroy a
    // joinable std::thread.
    if (stop_thread_.joinable()) stop_thread_.join();
    stop_thread_ = std::thread([this] { spider->stop(); });
}

void DownloadFrame::_on_clear_log() { log_box_->clear_text(); }

void DownloadFrame::_poll_log_queue() {
    // Each tick takes every queued record at once and writes each one as a formatted line.
    for (const LogRecord& record : queue_handler->take_all())
        log_box_->write(QString::fromStdString(format_screen_line(record)));
}

}  // namespace tobrask
