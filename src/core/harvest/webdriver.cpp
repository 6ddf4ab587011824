/*
 * Drives ChromeDriver through its W3C HTTP interface on loopback. The Browser constructor starts
 * the driver process on a port chosen by free_loopback_port, polls /status until the driver
 * answers, and then opens a session built from browser_capabilities. Every later call goes through
 * command, which sends one request with send and turns the driver's reply into a value or a
 * BrowserError. quit ends the session and the driver process; the destructor calls it, and so does
 * every construction step that fails after the process has started.
 */
#include "harvest/webdriver.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "errors.h"

namespace tobrask {

using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The key under which WebDriver requests and replies carry an element reference.
// find_element_by_xpath reads it, and the script and pointer actions send it back.
constexpr const char* kElementKey = "element-6066-11e4-a52e-4f735466cecf";
// Each command may take up to five minutes, enough for a page load in get or a slow script. After
// that curl gives up and command reports that the driver did not answer.
constexpr long kCommandTimeoutSeconds = 300;

int free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// curl write callback that appends each received chunk to the std::string given as WRITEDATA.
// Returning the full size tells curl that all the data was taken, so the transfer goes on.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Result of one HTTP exchange. When transport_ok is false, curl failed (no connection or a
// timeout), and status may be 0 with a partial or empty body.
struct Reply {
    bool transport_ok = false;
    std::string transport_error;
    long status = 0;
    std::string body;
};

// One request to the driver on loopback.
Reply send(const std::string& method, const std::string& url, const std::string* body, long timeout_seconds) {
    Reply reply;
    // Each call uses its own easy handle. NOSIGNAL keeps the timeout from relying on signals, and
    // NOPROXY "*" keeps loopback requests away from any proxy set in the environment.
    CURL* c = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, timeout_seconds);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
    // Only a non-null body is sent. The verb always comes from CUSTOMREQUEST, so a GET or DELETE
    // without a body stays as it is.
    if (body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
    }
    const CURLcode rc = curl_easy_perform(c);
    reply.transport_ok = rc == CURLE_OK;
    if (!reply.transport_ok) reply.transport_error = curl_easy_strerror(rc);
    // The status is read even after a transport failure; it stays 0 when no reply arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return reply;
}

}  // namespace

// The performance log enabled here is what get_log("performance") returns later. The download
// preferences send files into download_dir without a prompt. For example, running_as_root=true
// gives the args user-data-dir=…, --offline, --no-sandbox.
json browser_capabilities(const BrowserLaunchOptions& options, bool running_as_root) {
    const std::string download = fs::absolute(options.download_dir).string();
    json args = json::array({"user-data-dir=" + fs::absolute(options.profile_dir).string(), "--offline"});
    if (running_as_root) args.push_back("--no-sandbox");
    return json{{"capabilities",
                 {{"alwaysMatch",
                   {{"browserName", "chrome"},
                    {"goog:loggingPrefs", {{"performance", "ALL"}}},
                    {"goog:chromeOptions",
                     {{"binary", options.chrome_binary.string()},
                      {"prefs",
                       {{"profile.default_content_settings.popups", 0},
                        {"download.prompt_for_download", false},
                        {"download.directory_upgrade", true},
                        {"safebrowsing.enabled", true},
                        {"download.default_directory", download},
                        {"savefile.default_directory", download}}},
                      {"args", args}}}}}}}};
}

Browser::Browser(const BrowserLaunchOptions& options) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int port = free_loopback_port();
    // A launch failure is rethrown as BrowserError carrying the cause's text.
    try {
        driver_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{options.chrome_driver.string(), "--port=" + std::to_string(port)},
            std::vector<std::pair<std::string, std::string>>{}, true);
    } catch (const std::exception& e) {
        throw BrowserError(std::string("无法启动浏览器驱动: ") + e.what());
    }
    base_url_ = "http://127.0.0.1:" + std::to_string(port);

    // Polls /status every 50 ms, each probe limited to 2 seconds, for up to 20 seconds. An HTTP
    // 200 means the driver is ready. If the driver has exited, its standard error is reported and
    // it is dropped without quit, since there is no session or live process to end. Passing the
    // deadline quits the driver before throwing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
        const Reply r = send("GET", base_url_ + "/status", nullptr, 2);
        if (r.transport_ok && r.status == 200) break;
        if (!driver_->running()) {
            const std::string error = driver_->standard_error();
            driver_.reset();
            throw BrowserError("浏览器驱动启动失败: " + error);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            quit();
            throw BrowserError("浏览器驱动未在 20 秒内就绪");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // If creating the session fails (a driver error or no sessionId), the driver is quit so no
    // process outlives the throwing constructor. An effective uid of 0 selects --no-sandbox.
    try {
        const json value = command("POST", "/session", browser_capabilities(options, ::geteuid() == 0));
        session_ = value.at("sessionId").get<std::string>();
    } catch (...) {
        quit();
        throw;
    }
}

Browser::~Browser() { quit(); }

// Returns the reply's "value". With a null body, a POST still sends an empty body and other verbs
// send none. A reply is an error when the status is not 200 or its value holds "error". For
// example, status 404 with value {"error":"no such element","message":"m"} throws
// NoSuchElementError("m"). Without a message or an error name, the BrowserError names the HTTP
// status.
json Browser::command(const std::string& method, const std::string& path, const json& body) {
    // After quit, driver_ is null, so every later command fails here instead of reaching a dead
    // port.
    if (!driver_) throw BrowserError("浏览器已关闭");
    const std::string payload = body.is_null() ? std::string() : body.dump();
    const Reply r = send(method, base_url_ + path, body.is_null() ? (method == "POST" ? &payload : nullptr) : &payload,
                         kCommandTimeoutSeconds);
    if (!r.transport_ok) throw BrowserError("浏览器驱动无应答: " + r.transport_error);
    json answer = json::parse(r.body, nullptr, false);
    // A body that is not a JSON object throws, showing at most its first 200 characters.
    if (answer.is_discarded() || !answer.is_object()) throw BrowserError("浏览器驱动的应答无效: " + r.body.substr(0, 200));
    json value = answer.contains("value") ? answer["value"] : json();
    if (r.status != 200 || (value.is_object() && value.contains("error"))) {
        const std::string error = value.is_object() ? value.value("error", std::string()) : std::string();
        const std::string message = value.is_object() ? value.value("message", error) : r.body;
        if (error == "no such element") throw NoSuchElementError(message);
        throw BrowserError(message.empty() ? "浏览器错误 (HTTP " + std::to_string(r.status) + ")" : message);
    }
    return value;
}

void Browser::get(const std::string& url) { command("POST", "/session/" + session_ + "/url", json{{"url", url}}); }

// Sends an empty object, because this POST still needs a JSON body.
void Browser::refresh() { command("POST", "/session/" + session_ + "/refresh", json::object()); }

json Browser::execute_script(const std::string& script) {
    return command("POST", "/session/" + session_ + "/execute/sync", json{{"script", script}, {"args", json::array()}});
}

// Uses ChromeDriver's own log endpoint, which depends on the performance logging set in
// browser_capabilities.
json Browser::get_log(const std::string& type) {
    return command("POST", "/session/" + session_ + "/se/log", json{{"type", type}});
}

// Passes a DevTools command through ChromeDriver's vendor endpoint and returns the command's
// result.
json Browser::execute_cdp_cmd(const std::string& cmd, const json& params) {
    return command("POST", "/session/" + session_ + "/goog/cdp/execute", json{{"cmd", cmd}, {"params", params}});
}

// No match throws NoSuchElementError from command. A reply without the element key throws
// BrowserError.
WebElement Browser::find_element_by_xpath(const std::string& xpath) {
    const json value = command("POST", "/session/" + session_ + "/element", json{{"using", "xpath"}, {"value", xpath}});
    if (!value.is_object() || !value.contains(kElementKey)) throw BrowserError("浏览器驱动未返回元素");
    return {value[kElementKey].get<std::string>()};
}

// Wraps the pointer steps in one input source with id "mouse", so the driver performs them as a
// single sequence.
void Browser::perform_actions(const json& pointer_actions) {
    json sequence = json::array({json{{"type", "pointer"},
                                      {"id", "mouse"},
                                      {"parameters", {{"pointerType", "mouse"}}},
                                      {"actions", pointer_actions}}});
    command("POST", "/session/" + session_ + "/actions", json{{"actions", sequence}});
}

void Browser::move_to_element_and_click(const WebElement& element) {
    // A pointer can only reach what is on screen: bring the element into view first.
    command("POST", "/session/" + session_ + "/execute/sync",
            json{{"script", "arguments[0].scrollIntoView({block: 'center', inline: 'center'});"},
                 {"args", json::array({json{{kElementKey, element.id}}})}});
    // With the element as origin and offset (0, 0), the 250 ms move ends at the element's centre.
    // Button 0 is then pressed and released there.
    perform_actions(json::array({json{{"type", "pointerMove"}, {"duration", 250}, {"origin", {{kElementKey, element.id}}}, {"x", 0}, {"y", 0}},
                                 json{{"type", "pointerDown"}, {"button", 0}},
                                 json{{"type", "pointerUp"}, {"button", 0}}}));
}

void Browser::move_by_offset_and_click(int dx, int dy) {
    // Origin "pointer" makes (dx, dy) relative to where earlier actions left the pointer.
    perform_actions(json::array({json{{"type", "pointerMove"}, {"duration", 250}, {"origin", "pointer"}, {"x", dx}, {"y", dy}},
                                 json{{"type", "pointerDown"}, {"button", 0}},
                                 json{{"type", "pointerUp"}, {"button", 0}}}));
}

// Once driver_ is null a second call returns at once, so the destructor can always call it. The
// DELETE reply is ignored. The driver gets terminate and up to 5 seconds, then kill and 2 more
// seconds.
void Browser::quit() {
    if (!driver_) return;
    if (!session_.empty() && driver_->running()) {
        // Ending the session closes the browser; a browser that already died only makes this fail.
        send("DELETE", base_url_ + "/session/" + session_, nullptr, 30);
    }
    session_.clear();
    driver_->terminate();
    if (!driver_->wait_for_exit(std::chrono::seconds(5))) {
        driver_->kill();
        driver_->wait_for_exit(std::chrono::seconds(2));
    }
    // Whatever the driver started and left behind (a browser whose session could not end) goes too.
    driver_->kill_group();
    driver_.reset();
}

}  // namespace tobrask
