/*
 * Performs single HTTP requests with libcurl: each call creates its own easy handle on a fresh
 * connection, sends the fixed header set built from the current OS and the configured web origin,
 * collects the body into a string, and maps curl failures and 4xx/5xx statuses onto the program's
 * exception types. JSON calls serialise the payload, send it with the given method and parse the
 * answer, turning a non-JSON answer into a request error. Global curl initialisation runs once,
 * before the first handle is created.
 */
#include "harvest/httpclient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "config/config.h"
#include "errors.h"

namespace tobrask {

namespace {

// curl_global_init must run before any easy handle is used, so every request passes through this
// call_once guard.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The user agent and platform hint follow the running OS; Referer and origin are both the
// configured web origin with a trailing slash.
std::vector<std::pair<std::string, std::string>> build_headers() {
    const char* user_agent = nullptr;
    const char* platform = nullptr;
    switch (current_os()) {
        case Os::MacOS:
            user_agent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/127.0.0.0 Safari/537.36";
            platform = "\"macOS\"";
            break;
        case Os::Windows:
            user_agent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/127.0.0.0 Safari/537.36";
            platform = "\"Windows\"";
            break;
        case Os::Linux:
            user_agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                         "Chrome/127.0.0.0 Safari/537.36";
            platform = "\"Linux\"";
            break;
    }
    const std::string referer = config().web_origin + "/";
    return {{"sec-ch-ua", "\"Chromium\";v=\"127\", \"Not)A;Brand\";v=\"99\""},
            {"Referer", referer},
            {"origin", referer},
            {"sec-ch-ua-mobile", "?0"},
            {"User-Agent", user_agent},
            {"sec-ch-ua-platform", platform}};
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl write callback: appends each chunk to the string given as WRITEDATA and reports every
// byte taken, since returning fewer makes curl abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One request; returns the body. `method` is "GET", "POST" or "PATCH".
std::string perform(const std::string& method, const std::string& url, const std::string* json_body) {
    init_curl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) throw HttpRequestException(method + " " + url + ": 无法创建请求");
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    curl_slist* list = nullptr;
    // Each header becomes a "Name: value" line; curl_slist_append returns the list's head, which
    // changes from null on the first append.
    for (const auto& [name, value] : http_headers()) list = curl_slist_append(list, (name + ": " + value).c_str());
    if (json_body) list = curl_slist_append(list, "Content-Type: application/json");
    // Ownership is taken only once the list is complete, so the unique_ptr holds the final head
    // and frees the whole list on return or throw.
    headers.reset(list);

    const long timeout = config().http_timeout;
    std::string body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // Only http and https are allowed, both for the first URL and for the up to five redirects
    // that are followed.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    // An empty encoding string makes curl offer every encoding it supports and decode the body
    // before append_body sees it.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, timeout);
    // No data for `timeout` seconds once connected ends the request.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeout);
    // Together these rule out connection reuse, so each call opens a new connection.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
    // Keeps curl from using signals for its timeouts, which matters when requests run on more than
    // one thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    // Only JSON calls carry a body; the custom request string then sets the method to POST or
    // PATCH, and the size is passed explicitly rather than found by scanning for a terminator.
    if (json_body) {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, json_body->c_str());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(json_body->size()));
    }

    const CURLcode rc = curl_easy_perform(c);
    const std::string where = method + " " + url;
    if (rc != CURLE_OK) {
        const std::string text = where + ": " + curl_easy_strerror(rc);
        // A zero connect time means no connection was made, so a timeout then counts as a
        // connection error; with a connection, it is a read timeout.
        curl_off_t connected = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
        switch (rc) {
            case CURLE_COULDNT_CONNECT:
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
                throw HttpConnectionError("连接失败: " + text);
            case CURLE_OPERATION_TIMEDOUT:
                if (connected == 0) throw HttpConnectionError("连接超时: " + text);
                throw HttpReadTimeout("读取超时: " + text);
            default:
                throw HttpRequestException("请求失败: " + text);
        }
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Only 4xx and 5xx are failures; any other status returns its body as received.
    if (status >= 400 && status <= 599)
        throw HttpRequestException("请求失败: " + where + ": HTTP " + std::to_string(status));
    return body;
}

nlohmann::json send_json(const std::string& method, const std::string& url, const nlohmann::json& data) {
    // Compact output with invalid UTF-8 replaced instead of throwing, so one bad string in the
    // data cannot stop the request before it is sent.
    const std::string payload = data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const std::string body = perform(method, url, &payload);
    try {
        // An empty body also fails to parse and becomes a request error.
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        throw HttpRequestException("请求失败: " + method + " " + url + ": 应答不是 JSON");
    }
}

}  // namespace

// Built at each call from the configured origin (a fixed value in the product, a local fixture in tests).
std::vector<std::pair<std::string, std::string>> http_headers() { return build_headers(); }

// No body is passed, so curl's default GET is used without a custom request.
std::string http_get(const std::string& url) { return perform("GET", url, nullptr); }
nlohmann::json http_post(const std::string& url, const nlohmann::json& data) { return send_json("POST", url, data); }
nlohmann::json http_patch(const std::string& url, const nlohmann::json& data) { return send_json("PATCH", url, data); }

}  // namespace tobrask
