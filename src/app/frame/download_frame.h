#pragma once
// The download screen: the planet links, the four harvest buttons and the harvester's log.

#include <memory>
#include <thread>

#include "frame/screen.h"
#include "harvest/spider.h"
#include "log/queue_handler.h"

class QPushButton;
class QTimer;

namespace tobrask {

class CTkLogBox;
class PlanetLinksFrame;

class DownloadFrame : public ScreenFrame, public HarvestOwner {
    Q_OBJECT
public:
    // `factory` (tests) replaces the real browser.
    explicit DownloadFrame(QWidget* parent, Spider::BrowserFactory factory = {});
    ~DownloadFrame() override;

    bool harvest_browser_open() const override { return spider->browser() != nullptr; }
    void stop_harvest() override { spider->stop(); }

    void _on_open_planet();
    void _on_start_download();
    void _on_pause_download();
    void _on_stop_download();
    void _on_clear_log();
    // Moves waiting log records into the log box.
    void _poll_log_queue();

    CTkLogBox* log_box() const { return log_box_; }
    PlanetLinksFrame* links() const { return links_; }

    std::shared_ptr<QueueHandler> queue_handler;
    std::unique_ptr<Spider> spider;

private:
    void join_finished_threads();

    PlanetLinksFrame* links_;
    CTkLogBox* log_box_;
    QTimer* poll_timer_;
    std::thread harvest_thread_;
    std::thread stop_thread_;
};

}  // namespace tobrask
