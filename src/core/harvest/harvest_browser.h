/*
 * Declares the browser operations the harvester uses as an abstract interface, with a final class
 * that forwards each call unchanged to a Browser member built from launch options. Code written
 * against HarvestBrowser can be given either this real browser or a scripted one.
 */
#pragma once
// What the harvester asks of a browser. The WebDriver client provides it; unit tests script it.

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "harvest/webdriver.h"

namespace tobrask {

// The virtual destructor lets a derived browser be destroyed through a HarvestBrowser pointer.
class HarvestBrowser {
public:
    virtual ~HarvestBrowser() = default;
    virtual void get(const std::string& url) = 0;
    virtual void refresh() = 0;
    virtual nlohmann::json execute_script(const std::string& script) = 0;
    // Returns the browser's log entries of the given type as JSON; the spider reads the
    // "performance" log to find network answers.
    virtual nlohmann::json get_log(const std::string& type) = 0;
    // Sends a DevTools protocol command with its params and returns its result as JSON; the spider
    // fetches answer bodies with it.
    virtual nlohmann::json execute_cdp_cmd(const std::string& command, const nlohmann::json& params) = 0;
    virtual WebElement find_element_by_xpath(const std::string& xpath) = 0;
    virtual void move_to_element_and_click(const WebElement& element) = 0;
    // Moves the pointer by dx, dy from where it is and clicks; the spider calls it with (400, 0)
    // after clicking an attachment's download control.
    virtual void move_by_offset_and_click(int dx, int dy) = 0;
    virtual void quit() = 0;
};

// The real browser: Chrome through ChromeDriver.
class WebDriverBrowser final : public HarvestBrowser {
public:
    explicit WebDriverBrowser(const BrowserLaunchOptions& options) : browser_(options) {}
    void get(const std::string& url) override { browser_.get(url); }
    void refresh() override { browser_.refresh(); }
    nlohmann::json execute_script(const std::string& script) override { return browser_.execute_script(script); }
    nlohmann::json get_log(const std::string& type) override { return browser_.get_log(type); }
    nlohmann::json execute_cdp_cmd(const std::string& command, const nlohmann::json& params) override {
        return browser_.execute_cdp_cmd(command, params);
    }
    WebElement find_element_by_xpath(const std::string& xpath) override { return browser_.find_element_by_xpath(xpath); }
    void move_to_element_and_click(const WebElement& element) override { browser_.move_to_element_and_click(element); }
    void move_by_offset_and_click(int dx, int dy) override { browser_.move_by_offset_and_click(dx, dy); }
    void quit() override { browser_.quit(); }

private:
    // Held by value, so the browser session it drives lives exactly as long as this wrapper.
    Browser browser_;
};

}  // namespace tobrask
