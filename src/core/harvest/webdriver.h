#pragma once
// Our W3C WebDriver client for ChromeDriver, with the Chrome DevTools commands the harvester needs.
// Every failure is a BrowserError carrying the driver's own message; a missing element is
// NoSuchElementError.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/child_process.h"

namespace tobrask {

struct BrowserLaunchOptions {
    std::filesystem::path chrome_binary;
    std::filesystem::path chrome_driver;
    std::filesystem::path profile_dir;   // made absolute
    std::filesystem::path download_dir;  // made absolute
};

// The capabilities of a new session: the binary, the performance log, the download preferences and
// the arguments "user-data-dir=…", "--offline" and, only when running as root (where Chrome cannot keep
// its sandbox), "--no-sandbox".
nlohmann::json browser_capabilities(const BrowserLaunchOptions& options, bool running_as_root);

// A handle to one element found in the page.
struct WebElement {
    std::string id;
};

class Browser {
public:
    // Starts ChromeDriver on a free loopback port, waits until it answers, and opens a session.
    explicit Browser(const BrowserLaunchOptions& options);
    // Quits if not yet done.
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // Loads `url` and returns when the page has loaded.
    void get(const std::string& url);
    void refresh();
    // Runs `script` in the page; returns what it returned (a number for the harvester's scripts).
    nlohmann::json execute_script(const std::string& script);
    // Entries of a log ("performance") since the last read.
    nlohmann::json get_log(const std::string& type);
    // A DevTools command, such as "Network.getResponseBody" with {"requestId": …}.
    nlohmann::json execute_cdp_cmd(const std::string& command, const nlohmann::json& params);
    WebElement find_element_by_xpath(const std::string& xpath);
    // Moves the pointer to the element and clicks it, as one action sequence.
    void move_to_element_and_click(const WebElement& element);
    // Moves the pointer by (dx, dy) from where it is and clicks there, as one action sequence.
    void move_by_offset_and_click(int dx, int dy);
    // Ends the session and the driver, even when the browser already died.
    void quit();

    pid_t driver_pid() const { return driver_ ? driver_->pid() : -1; }

private:
    nlohmann::json command(const std::string& method, const std::string& path, const nlohmann::json& body = nullptr);
    void perform_actions(const nlohmann::json& pointer_actions);

    std::unique_ptr<ChildProcess> driver_;
    std::string base_url_;
    std::string session_;
};

}  // namespace tobrask
