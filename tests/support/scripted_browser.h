/*
 * Stands in for the real browser so harvester logic can run without one. Tests fill the public
 * queues and maps before the run: each scroll script takes the next page height, each log read
 * takes the next batch, and each body request is answered from the scripted bodies after any
 * still-loading failures. Navigation, clicks and quit add entries to a call list that tests read
 * back with calls() and count(); scrolls add "scroll" and log reads add "log".
 */
#pragma once
// A browser for harvester tests: pages heights, log batches, answer bodies and page elements are
// scripted; clicks are recorded.

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "errors.h"
#include "harvest/harvest_browser.h"

namespace tobrask::test {

class ScriptedBrowser : public HarvestBrowser {
public:
    void get(const std::string& url) override { record("get " + url); }
    void refresh() override { record("refresh"); }
    // The script text is ignored. Once the heights run out, the last height repeats, so the page
    // looks as if it has stopped growing.
    nlohmann::json execute_script(const std::string&) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("scroll");
        if (heights.empty()) return last_height;
        last_height = heights.front();
        heights.pop_front();
        return last_height;
    }
    nlohmann::json get_log(const std::string&) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("log");
        // An exhausted script gives empty batches, not an error, so a harvester can keep polling.
        if (batches.empty()) return nlohmann::json::array();
        nlohmann::json batch = batches.front();
        batches.pop_front();
        return batch;
    }
    nlohmann::json execute_cdp_cmd(const std::string&, const nlohmann::json& params) override {
        // A missing requestId becomes the empty id, which is looked up like any other.
        const std::string id = params.value("requestId", "");
        // With still_loading["7"] = 2, the first two reads of request 7 throw the no-data error
        // and the third returns its body; the counter never goes below zero.
        if (auto loading = still_loading.find(id); loading != still_loading.end() && loading->second > 0) {
            --loading->second;
            throw BrowserError(R"(unknown error: unhandled inspector error: {"code":-32000,"message":"No data found for resource with given identifier"})");
        }
        auto it = bodies.find(id);
        // This is a different failure from still loading, so tests can tell a body that never
        // existed from one that is not ready yet.
        if (it == bodies.end()) throw BrowserError("No resource with given identifier found");
        return nlohmann::json{{"body", it->second}};
    }
    WebElement find_element_by_xpath(const std::string& xpath) override {
        if (!elements.count(xpath)) throw NoSuchElementError("no such element: " + xpath);
        // The element's id is the xpath itself, so a later click is recorded as "click " followed
        // by that xpath.
        return {xpath};
    }
    void move_to_element_and_click(const WebElement& element) override { record("click " + element.id); }
    void move_by_offset_and_click(int dx, int dy) override {
        record("click beside " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void quit() override { record("quit"); }

    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int count(const std::string& call) {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& c : calls_) n += c == call;
        return n;
    }

    std::deque<double> heights;
    double last_height = 0;
    std::deque<nlohmann::json> batches;
    std::map<std::string, std::string> bodies;
    // Answers whose body is still loading: how many more reads find no data before it is there.
    std::map<std::string, int> still_loading;
    std::set<std::string> elements;

private:
    void record(const std::string& call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(call);
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A performance-log entry for a response of `type` to `url` with `request_id`.
inline nlohmann::json response_entry(const std::string& url, const std::string& request_id, const std::string& type = "XHR") {
    // The inner event is dumped to a string, as in a real performance log, so consumers must parse
    // the message field a second time.
    const nlohmann::json message = {{"message",
                                     {{"method", "Network.responseReceived"},
                                      {"params", {{"requestId", request_id}, {"type", type}, {"response", {{"url", url}}}}}}}};
    return nlohmann::json{{"level", "INFO"}, {"message", message.dump()}, {"timestamp", 0}};
}

// Another kind of event, as pages produce many.
inline nlohmann::json other_entry(int n) {
    // Its method is not responseReceived, so a harvester that looks for responses should skip it.
    const nlohmann::json message = {{"message", {{"method", "Network.requestWillBeSent"}, {"params", {{"requestId", std::to_string(n)}}}}}};
    return nlohmann::json{{"level", "INFO"}, {"message", message.dump()}, {"timestamp", 0}};
}

}  // namespace tobrask::test
