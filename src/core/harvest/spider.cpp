/*
 * Harvests a group's topics from a live browser session: start opens the page, waits for login,
 * then loops scrolling the page and reading the browser's performance log. Each logged network
 * answer from the API is fetched through the DevTools protocol; topic lists from the topic
 * endpoint are saved through the repository, after which their images, comment images, attachments
 * and Q&A accounts are downloaded. The browser handle is shared behind a mutex, and the stop,
 * suspend and scratching flags let stop, pause and resume act while start is still blocked in its
 * loop. Waits go through sleep, which an injected sleeper replaces.
 */
#include "harvest/spider.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <re2/re2.h>

#include "config/config.h"
#include "errors.h"
#include "harvest/httpclient.h"
#include "harvest/service_contract.h"
#include "log/log.h"
#include "store/repository.h"
#include "store/storage.h"

namespace tobrask {

namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {

// True when text begins with prefix; rfind from position 0 looks only at that position.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// An answer's headers reach the performance log before its body has finished loading; until it has,
// the browser answers a body request with this. The body is asked again every 0.2 s for up to 10 s.
constexpr const char* kBodyStillLoading = "No data found for resource with given identifier";
constexpr double kBodyPollSeconds = 0.2;
constexpr int kBodyPolls = 50;

// Returns the string at key, or an empty one when the value is not an object, the key is absent or
// its value is not a string; callers treat empty as missing.
std::string text_at(const json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Returns the array at key only when it is a non-empty array, so a single null check skips both a
// missing and an empty list.
const ojson* list_at(const ojson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it != object.end() && it->is_array() && !it->empty() ? &*it : nullptr;
}

// "['a.pdf', 'b.zip']"
std::string quoted_list(const std::vector<std::string>& names) {
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", '" : "'") + names[i] + "'";
    return out + "]";
}

// The extension from the last dot on, lower-cased; empty without a dot, with only a leading dot, or
// with a trailing dot.
std::string file_extension(const std::string& name) {
    // Example: "Report.PDF" gives ".pdf", while ".bashrc" and "notes." give empty. The dot is
    // kept, so sift_file_types entries are compared with the dot included.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string extension = name.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// An attachment name used in a path only as a plain name inside its folder.
bool plain_file_name(const std::string& name) {
    // Rejects the dot names, either path separator and an embedded NUL, so a name that passes
    // stays a single entry within its folder.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// Without a factory the real WebDriver browser is built; a handler, if given, is appended to the
// logger's sinks so harvest messages also reach it. Both folders come from config here, and start
// later replaces the download folder.
Spider::Spider(spdlog::sink_ptr handler, BrowserFactory factory, Sleeper sleeper)
    : logger_(get_logger("spider")),
      handler_(std::move(handler)),
      factory_(std::move(factory)),
      sleeper_(std::move(sleeper)),
      download_dir_(config().download_dir()),
      cache_dir_(config().browser_cache_dir()) {
    if (handler_) logger_->sinks().push_back(handler_);
    if (!factory_)
        factory_ = [](const BrowserLaunchOptions& options) { return std::make_shared<WebDriverBrowser>(options); };
}

// Removes only the first matching entry, which is the one the constructor appended.
Spider::~Spider() {
    if (handler_) {
        // Only the one this harvester added: another may share the same handler.
        auto& sinks = logger_->sinks();
        auto it = std::find(sinks.begin(), sinks.end(), handler_);
        if (it != sinks.end()) sinks.erase(it);
    }
}

// An injected sleeper takes over fully and ignores stop_flag_. Otherwise sleep(0.25) waits 100 ms,
// 100 ms, then 50 ms, checking stop_flag_ before each step.
void Spider::sleep(double seconds) {
    if (sleeper_) {
        sleeper_(seconds);
        return;
    }
    // Sleep in short steps so that a stopped harvest ends without sitting out its wait.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!stop_flag_ && Clock::now() < deadline)
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), deadline - Clock::now()));
}

// Returns a copy of the shared pointer taken under the lock, so a caller keeps the browser alive
// even if _quit_browser clears driver_ meanwhile.
std::shared_ptr<HarvestBrowser> Spider::browser() const {
    std::lock_guard lock(driver_mutex_);
    return driver_;
}

void Spider::set_browser_for_test(std::shared_ptr<HarvestBrowser> browser) {
    std::lock_guard lock(driver_mutex_);
    driver_ = std::move(browser);
}

// Every browser call in this class goes through here, so once the browser is quit the next call
// throws BrowserError.
std::shared_ptr<HarvestBrowser> Spider::require_browser() const {
    auto b = browser();
    if (!b) throw BrowserError("浏览器已关闭");
    return b;
}

// The folders exist before the browser is launched with their absolute paths; the factory runs
// outside the lock, so a slow launch does not block browser() callers.
void Spider::_init_browser() {
    fs::create_directories(download_dir_);
    fs::create_directories(cache_dir_);
    BrowserLaunchOptions options{config().browser_program(), config().chrome_driver(), fs::absolute(cache_dir_),
                                 fs::absolute(download_dir_)};
    auto handle = factory_(options);
    std::lock_guard lock(driver_mutex_);
    driver_ = std::move(handle);
}

// The handle is taken out under the lock but quit outside it, so other threads see null at once
// rather than waiting on a slow quit; a second call finds null and does nothing.
void Spider::_quit_browser() {
    std::shared_ptr<HarvestBrowser> taken;
    {
        std::lock_guard lock(driver_mutex_);
        taken = std::move(driver_);
        driver_.reset();
    }
    if (taken) taken->quit();
}

void Spider::_refresh_page() { require_browser()->refresh(); }

void Spider::start(const std::string& url, const fs::path& download_dir) {
    bool expected = false;
    // Only one harvest runs at a time: the flag flips from false to true in one atomic step, and a
    // second start logs a warning and returns.
    if (!harvesting_.compare_exchange_strong(expected, true)) {
        logger_->warn("上一次下载尚未结束, 请稍后再试");
        return;
    }
    // The group id is the text after the URL's last slash; with no slash npos + 1 wraps to 0 and
    // the whole URL is used. _process_single_event compares it with the segments of group API
    // URLs.
    group_id_ = url.substr(url.rfind('/') + 1);
    download_dir_ = download_dir;
    // Reset for each run, so the duplicate stop threshold counts only this run's duplicates.
    duplicated_saved_topics_ = 0;
    try {
        logger_->info("开始启动浏览器");
        _init_browser();
        stop_flag_ = false;
        suspend_flag_ = false;
        logger_->info("打开链接: {}", url);
        require_browser()->get(url);
        const int wait = config().setting().time_login_wait;
        logger_->info("等待{}秒进行登陆认证", wait);
        // The login wait goes through sleep, so stop can cut it short.
        sleep(wait);
        if (!config().setting().allow_automatic_download) {
            logger_->info("自动下载已关闭, 等待手动触发, 请点击'开始下载'按钮");
            // The loop then idles from the start until resume clears the flag.
            suspend_flag_ = true;
        }
        // Blocks here until stop_flag_ is set; an error in any step above is logged and the
        // browser is still quit below.
        _scratch();
    } catch (const std::exception& e) {
        log_exception(*logger_, spdlog::level::err, e.what());
    }
    try {
        _quit_browser();
    } catch (const std::exception& e) {
        log_exception(*logger_, spdlog::level::err, e.what());
    }
    // Cleared last, so a new start cannot begin before this run's browser has been quit.
    harvesting_ = false;
}

// Loops until stop_flag_ is set; while suspended it sleeps general_sleep_second per turn. Each
// turn runs kScrollScript and compares the returned height with the last one: unchanged means
// nothing new loaded, so it idles idle_sleep_second and tries again. A height that is not a number
// counts as 0.
void Spider::_scratch() {
    double last_height = 0;
    std::int64_t processed = 0;
    while (true) {
        if (stop_flag_) return;
        if (suspend_flag_) {
            sleep(config().general_sleep_second);
            continue;
        }
        const json height_value = require_browser()->execute_script(kScrollScript);
        const double height = height_value.is_number() ? height_value.get<double>() : 0;
        if (height == last_height) {
            logger_->info("没有更多内容需要下载");
            sleep(config().idle_sleep_second);
            continue;
        }
        last_height = height;
        const json entries = require_browser()->get_log("performance");

        // is_scratching_ is true only around the batch, so stop waits for a batch in progress
        // before quitting the browser.
        is_scratching_ = true;
        logger_->info("开启新一轮数据下载");
        try {
            processed += static_cast<std::int64_t>(_process_events(entries));
            logger_->info("本轮数据处理完毕");
        } catch (const BrowserError& e) {
            logger_->warn("{}", e.what());
        } catch (const std::exception& e) {
            log_exception(*logger_, spdlog::level::err, e.what());
        }
        is_scratching_ = false;

        const Setting setting = config().setting();
        logger_->info("暂停{}秒", setting.time_wait_scratch);
        sleep(setting.time_wait_scratch);
        // Settings are read again after the pause, so changes made during it apply to the checks
        // below.
        const Setting now = config().setting();
        // A threshold of 0 or less turns this off. Example: threshold 20, with 8 duplicates in one
        // batch and 13 in the next, gives 21 and suspends; resume resets the count.
        if (now.stop_after_duplicate_count > 0 && duplicated_saved_topics_ >= now.stop_after_duplicate_count) {
            logger_->info("暂停, 因累计重复下载{}条数据, 达到设定的停止阈值{},若需要继续请点击'开始下载'",
                          duplicated_saved_topics_.load(), now.stop_after_duplicate_count);
            suspend_flag_ = true;
        }
        // processed counts log entries, not topics, since _process_events returns the batch size;
        // once it passes the threshold the page is reloaded and counting restarts.
        if (now.enable_automatic_refresh_latest && processed > now.threshold_automatic_refresh_latest) {
            logger_->info("已启用自动抓新, 自动刷新当前页面");
            processed = 0;
            _refresh_page();
        }
    }
}

// Clears suspend so a paused loop wakes and sees the stop flag, polls every 10 ms with an injected
// sleeper or 100 ms otherwise until a running batch ends, then quits the browser; start's own quit
// afterwards finds none.
void Spider::stop() {
    logger_->info("等待退出浏览器");
    stop_flag_ = true;
    suspend_flag_ = false;
    while (is_scratching_) std::this_thread::sleep_for(std::chrono::milliseconds(sleeper_ ? 10 : 100));
    _quit_browser();
    logger_->info("退出浏览器");
}

// Only sets the flag: the loop finishes its current batch and pause before it idles.
void Spider::pause() {
    logger_->info("暂停, 等待滞留任务处理完毕, 请耐心等待");
    suspend_flag_ = true;
}

void Spider::resume() {
    logger_->info("恢复浏览器");
    suspend_flag_ = false;
    // Resetting the duplicate count keeps the threshold from suspending the loop again right after
    // resume.
    duplicated_saved_topics_ = 0;
}

// Each entry's message field is itself a JSON string and is parsed first; a missing or non-string
// message becomes an empty object, which _process_single_event ignores. The result is the number
// of entries, skipped and failed ones included.
std::size_t Spider::_process_events(const json& entries) {
    if (!entries.is_array()) return 0;
    for (const auto& entry : entries) {
        // One answer that fails must not lose the others of the batch: their entries were already
        // taken from the browser.
        try {
            const json message = entry.is_object() && entry.contains("message") && entry["message"].is_string()
                                     ? json::parse(entry["message"].get<std::string>())
                                     : json::object();
            _process_single_event(message);
        } catch (const BrowserError& e) {
            logger_->warn("{}", e.what());
        } catch (const std::exception& e) {
            log_exception(*logger_, spdlog::level::err, e.what());
        }
    }
    return entries.size();
}

// Retries only while the error says the body is still loading, at most kBodyPolls times and not
// once stop is set; any other BrowserError, or the last one, is rethrown. Example: two loading
// errors then success return after about 0.4 s.
json Spider::_response_body(const std::string& request_id) {
    for (int poll = 1;; ++poll) {
        try {
            return require_browser()->execute_cdp_cmd("Network.getResponseBody", {{"requestId", request_id}});
        } catch (const BrowserError& e) {
            if (std::string(e.what()).find(kBodyStillLoading) == std::string::npos || poll == kBodyPolls || stop_flag_) throw;
        }
        sleep(kBodyPollSeconds);
    }
}

void Spider::_process_single_event(const json& parsed) {
    // The parsed entry nests the DevTools event under message again. Only responseReceived events
    // of type XHR, whose URL starts with the API URL and which carry a request id, go further.
    const json event = parsed.is_object() && parsed.contains("message") ? parsed["message"] : json::object();
    if (!starts_with(text_at(event, "method"), "Network.responseReceived")) return;
    const json params = event.is_object() && event.contains("params") ? event["params"] : json::object();
    if (text_at(params, "type") != "XHR") return;
    const std::string url = params.contains("response") ? text_at(params["response"], "url") : std::string();
    if (!starts_with(url, config().api_url())) {
        logger_->debug("跳过非API链接: {}", url);
        return;
    }
    const std::string request_id = text_at(params, "requestId");
    if (request_id.empty()) {
        logger_->debug("跳过没有request_id的接口: {}", url);
        return;
    }
    json result;
    try {
        result = _response_body(request_id);
    } catch (const BrowserError& e) {
        // An answer whose body the browser no longer holds is skipped instead of counting as a
        // failure.
        if (std::string(e.what()).find("No resource with given identifier found") != std::string::npos) {
            logger_->debug("跳过无法获取响应体的接口: {}", url);
            return;
        }
        throw;
    }
    const std::string body_text = result.is_object() && result.contains("body") && result["body"].is_string()
                                      ? result["body"].get<std::string>()
                                      : std::string("{}");
    const ojson body = ojson::parse(body_text);  // not JSON: passed on
    // Only a body whose succeeded is exactly true and whose resp_data.topics is a non-empty array
    // is used.
    if (!body.is_object() || !body.contains("succeeded") || body["succeeded"] != true) {
        logger_->debug("跳过没有succeeded响应的接口: {}", url);
        return;
    }
    const ojson* topic_list = body.contains("resp_data") ? list_at(body["resp_data"], "topics") : nullptr;
    if (!topic_list) {
        logger_->debug("跳过响应中没有topics数据的接口: {}", url);
        return;
    }
    Topics topics;
    // List entries that are not objects are dropped.
    for (const auto& topic : *topic_list)
        if (topic.is_object()) topics.push_back(topic);

    // The sticky endpoint is checked first, with its configured URL used as a regular expression
    // anchored at the start. Its topics only record attachment names for _download_files and are
    // not saved.
    const RE2 sticky(config().sticky_api_url());
    if (RE2::PartialMatch(url, "^" + sticky.pattern())) {
        sticky_files_ = _extract_files(topics);
        if (!sticky_files_.empty()) logger_->info("发现置顶帖的附件 {}", quoted_list(sticky_files_));
        return;
    }
    const RE2 topic_list_pattern("^" + config().topic_api_url());
    if (!RE2::PartialMatch(url, topic_list_pattern)) {
        logger_->debug("忽略非帖子接口: {}", url);
        return;
    }
    // For group API URLs, the harvest continues only if a slash-separated segment equals group_id_
    // exactly. Example: with group_id_ "123", a segment "123" passes but "1234" does not.
    if (starts_with(url, config().group_api_url())) {
        bool same_planet = false;
        size_t start = 0;
        while (true) {
            const size_t slash = url.find('/', start);
            if (url.substr(start, slash == std::string::npos ? std::string::npos : slash - start) == group_id_) same_planet = true;
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        if (!same_planet) {
            logger_->error("监测到浏览器切换到了另一个星球,请切回, 或者'退出下载'后更换星球重新'打开星球'");
            return;
        }
    }
    // Duplicates add to the running count that _scratch compares with the stop threshold.
    const auto [total, duplicated] = repository::bulk_save_topics(topics);
    duplicated_saved_topics_ += duplicated;
    logger_->info("成功保存了{}条数据, 其中有{}条重复", total, duplicated);

    // Each step reads the current settings; an error that escapes one step skips the steps after
    // it for this answer and is logged by _process_events.
    const Setting setting = config().setting();
    if (!setting.skip_download_images) {
        logger_->info("开始下载帖子的图片");
        _download_images(topics);
    }
    if (!config().setting().skip_download_images_in_comments) {
        logger_->info("开始下载帖子评论中的图片");
        _download_images_in_comments(topics);
    }
    if (!config().setting().skip_download_files) {
        logger_->info("开始下载帖子的附件");
        _download_files(topics);
    }
    logger_->info("开始下载帖子里的用户信息");
    _download_accounts(topics);
}

// Collects each non-empty name under talk.files, in topic order; repeated names are kept.
std::vector<std::string> Spider::_extract_files(const Topics& topics) {
    std::vector<std::string> names;
    for (const Topic& topic : topics) {
        if (!topic.contains("talk")) continue;
        const ojson* files = list_at(topic["talk"], "files");
        if (!files) continue;
        for (const auto& file : *files) {
            const std::string name = text_at(file, "name");
            if (!name.empty()) names.push_back(name);
        }
    }
    return names;
}

// A timeout or failed connection skips only that image; any other error ends the loop and
// propagates to the caller.
void Spider::download_images(const std::vector<Image>& images) {
    for (const Image& image : images) {
        try {
            _download_single_image(image);
        } catch (const HttpReadTimeout&) {
            logger_->warn("下载图片超时");
        } catch (const HttpConnectionError&) {
            logger_->warn("下载图片超时");
        }
    }
}

void Spider::_download_images(const Topics& topics) {
    std::vector<Image> images;
    for (const Topic& topic : topics) {
        // A topic with talk images uses only those; otherwise images are gathered from its
        // question and answer.
        const ojson* talk_images = topic.contains("talk") ? list_at(topic["talk"], "images") : nullptr;
        if (talk_images) {
            for (const auto& i : *talk_images) images.push_back(Image::from_dict(i));
            continue;
        }
        for (const char* part : {"question", "answer"}) {
            const ojson* list = topic.contains(part) ? list_at(topic[part], "images") : nullptr;
            if (list)
                for (const auto& i : *list) images.push_back(Image::from_dict(i));
        }
    }
    download_images(images);
}

void Spider::_download_images_in_comments(const Topics& topics) {
    std::vector<Image> images;
    for (const Topic& topic : topics) {
        const ojson* comments = list_at(topic, "show_comments");
        if (!comments) continue;
        for (const auto& comment : *comments) {
            const ojson* list = list_at(comment, "images");
            if (list)
                for (const auto& i : *list) images.push_back(Image::from_dict(i));
        }
    }
    download_images(images);
}

void Spider::_download_single_image(const Image& image) {
    const BaseStorage storage;
    // Each of the three sizes is fetched only when it has a URL and its file is not stored yet, so
    // a rerun fetches only what is missing.
    const std::pair<const std::string*, fs::path> sizes[] = {{&image.thumbnail_url, image.thumbnail_file()},
                                                              {&image.large_url, image.large_file()},
                                                              {&image.original_url, image.original_file()}};
    for (const auto& [url, file] : sizes) {
        if (url->empty() || storage.file_exists(file)) continue;
        storage.save_file(http_get(*url), file);
    }
}

void Spider::_download_files(const Topics& topics) {
    // Example: with sift_file_types [".pdf"], "a.PDF" passes as ".pdf" and "b.zip" is skipped; an
    // empty list lets every type through.
    for (const std::string& file : _extract_files(topics)) {
        const std::vector<std::string> types = config().setting().sift_file_types;
        if (!types.empty() && std::find(types.begin(), types.end(), file_extension(file)) == types.end()) {
            logger_->info("根据设置主动跳过下载文件: {}", file);
            continue;
        }
        logger_->info("开始下载文件：{}", file);
        try {
            // The placeholder path for a name that is not plain is never consulted, since
            // _download_single_file checks existence only for plain names.
            _download_single_file(file, download_dir_ / (plain_file_name(file) ? file : std::string("_")));
        } catch (const AttachmentError&) {
            // A failure is tolerated only for a file named among the sticky topic's attachments;
            // otherwise it propagates and ends the file step for this answer.
            if (std::find(sticky_files_.begin(), sticky_files_.end(), file) == sticky_files_.end()) throw;
            logger_->warn("置顶帖附件 {} 无法自动下载, 请手动下载", file);
        }
    }
}

// Downloads by driving the page: click the element whose text is the name, pause, click the
// download control, pause, then click at an offset of (400, 0). The browser saves into its
// configured download folder; this method does not check that the file arrives.
void Spider::_download_single_file(const std::string& name, const fs::path& path) {
    if (!config().setting().allow_download_duplicates && plain_file_name(name) && fs::exists(path)) {
        logger_->info("文件 {} 已存在, 跳过下载", name);
        return;
    }
    const int pause_seconds = config().general_sleep_second;
    const std::string name_xpath = service::attachment_name_xpath(name);
    try {
        auto b = require_browser();
        b->move_to_element_and_click(b->find_element_by_xpath(name_xpath));
        logger_->info("聚焦 {} 文件链接", name);
        sleep(pause_seconds);
    } catch (const std::exception& e) {
        std::throw_with_nested(AttachmentError(name + " 文件链接无法用 " + name_xpath + " 定位, 错误原因：" + e.what()));
    }
    const std::string control_xpath = service::download_control_xpath();
    // A missing download control only logs a warning and goes on to the last click; any other
    // failure becomes an AttachmentError with the cause nested.
    try {
        auto b = require_browser();
        b->move_to_element_and_click(b->find_element_by_xpath(control_xpath));
        logger_->info("聚焦 {} 下载按钮", name);
        sleep(pause_seconds);
    } catch (const NoSuchElementError&) {
        logger_->warn("无法找到文件下载按钮: {}, 很可能是当前星球禁止文件的下载", name);
    } catch (const std::exception& e) {
        std::throw_with_nested(AttachmentError(name + " 下载链接无法用 " + control_xpath + " 定位, 错误原因：" + e.what()));
    }
    require_browser()->move_by_offset_and_click(400, 0);
}

void Spider::_download_accounts(const Topics& topics) {
    for (const Topic& topic : topics) {
        if (text_at(topic, "type") != "q&a") continue;  // talks yield no accounts
        try {
            _download_account_from_qa(topic);
        } catch (const HttpReadTimeout&) {
            logger_->warn("下载用户信息超时");
        } catch (const HttpConnectionError&) {
            logger_->warn("下载用户信息超时");
        }
    }
}

// Saves a person only when it has an avatar URL and, if it has an integer user_id, no account with
// that id exists yet. The avatar is fetched after conversion, so a person that from_document
// rejects costs no request.
void Spider::save_person(const ojson& person, bool owner) {
    if (!person.is_object()) return;
    const std::string avatar_url = text_at(person, "avatar_url");
    if (avatar_url.empty()) return;
    auto id = person.find("user_id");
    if (id != person.end() && id->is_number_integer() && repository::account_exist(id->get<std::int64_t>())) return;
    ojson document = person;
    document["avatar"] = ojson::binary({});
    Account account = Account::from_document(document);  // an invalid person is passed on
    account.avatar = http_get(avatar_url);
    account.owner = owner;
    repository::save_account(account);
}

// The question's owner is saved with owner false and the questionee with owner true.
void Spider::_download_account_from_qa(const Topic& topic) {
    if (!topic.contains("question") || !topic["question"].is_object()) return;
    const ojson& question = topic["question"];
    if (question.contains("owner")) save_person(question["owner"], false);
    if (question.contains("questionee")) save_person(question["questionee"], true);
}

}  // namespace tobrask
