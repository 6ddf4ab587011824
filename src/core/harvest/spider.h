#pragma once
// The harvester: opens a planet in the browser, waits for the user to log in, scrolls the timeline
// again and again and captures the topic answers the page itself loads, with their pictures,
// attachments and Q&A accounts.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "harvest/harvest_browser.h"
#include "store/models.h"

namespace tobrask {

// An attachment that could not be clicked; its cause is nested.
class AttachmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The scroll script run on every pass.
inline constexpr const char* kScrollScript =
    "window.scrollTo(0,document.body.scrollHeight); return document.body.scrollHeight;";

class Spider {
public:
    using BrowserFactory = std::function<std::shared_ptr<HarvestBrowser>(const BrowserLaunchOptions&)>;
    // Sleeps the given seconds; the default sleeps for real, waking early when the harvest is stopped.
    using Sleeper = std::function<void(double seconds)>;

    // `handler` (may be null) is added to the harvester's logger besides the application log.
    explicit Spider(spdlog::sink_ptr handler = nullptr, BrowserFactory factory = {}, Sleeper sleeper = {});
    ~Spider();
    Spider(const Spider&) = delete;
    Spider& operator=(const Spider&) = delete;

    // Runs a whole harvest of `url` on the calling thread; errors are reported through the log.
    void start(const std::string& url, const std::filesystem::path& download_dir);
    // Ends the harvest and quits the browser, after the batch in progress.
    void stop();
    void pause();
    // Lifts the suspension and sets the duplicate counter to 0.
    void resume();
    // The browser while one is open.
    std::shared_ptr<HarvestBrowser> browser() const;
    // True from the start of `start` until it returns.
    bool harvesting() const { return harvesting_; }

    // Capture step: every entry is handled; returns the number of entries.
    std::size_t _process_events(const nlohmann::json& entries);
    void _process_single_event(const nlohmann::json& event);
    // The body of a captured answer, waiting while it is still loading.
    nlohmann::json _response_body(const std::string& request_id);
    static std::vector<std::string> _extract_files(const Topics& topics);

    // Follow-ups on the topics of one answer.
    void _download_images(const Topics& topics);
    void _download_images_in_comments(const Topics& topics);
    void _download_single_image(const Image& image);
    void _download_files(const Topics& topics);
    void _download_single_file(const std::string& name, const std::filesystem::path& path);
    void _download_accounts(const Topics& topics);
    void _download_account_from_qa(const Topic& topic);

    std::int64_t duplicated_saved_topics() const { return duplicated_saved_topics_; }
    const std::vector<std::string>& sticky_files() const { return sticky_files_; }
    bool suspended() const { return suspend_flag_; }
    // For tests driving the capture step without a harvest.
    void set_group_id(std::string group_id) { group_id_ = std::move(group_id); }
    void set_browser_for_test(std::shared_ptr<HarvestBrowser> browser);

private:
    void _init_browser();
    void _quit_browser();
    void _refresh_page();
    void _scratch();
    void sleep(double seconds);
    void download_images(const std::vector<Image>& images);
    void save_person(const nlohmann::ordered_json& person, bool owner);
    std::shared_ptr<HarvestBrowser> require_browser() const;

    std::shared_ptr<spdlog::logger> logger_;
    spdlog::sink_ptr handler_;
    BrowserFactory factory_;
    Sleeper sleeper_;

    std::atomic<bool> stop_flag_{false};
    std::atomic<bool> suspend_flag_{false};
    std::atomic<bool> is_scratching_{false};
    std::atomic<bool> harvesting_{false};
    std::atomic<std::int64_t> duplicated_saved_topics_{0};

    mutable std::mutex driver_mutex_;
    std::shared_ptr<HarvestBrowser> driver_;
    std::filesystem::path download_dir_;
    std::filesystem::path cache_dir_;
    std::vector<std::string> sticky_files_;
    std::string group_id_;
};

}  // namespace tobrask
