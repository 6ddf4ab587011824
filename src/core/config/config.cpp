/*
 * Builds the single process-wide Config: fixed values, user settings guarded by a mutex, and paths
 * derived from the current workspace on every read, so changing the workspace moves them all.
 * config() creates the instance for the user's home on first use. new_config then loads the
 * settings file, the database password file and the port override, and creates the log directory.
 * load_setting and save_setting move settings between the JSON file and Config. The URL methods
 * turn the fixed origins into addresses and regular-expression patterns.
 */
#include "config/config.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <curl/curl.h>

#include "log/log.h"

namespace tobrask {

namespace fs = std::filesystem;

namespace {

// Built-in database password; a password file in the settings directory overrides it.
constexpr const char* kDefaultDbPassword = "Zq4yNy0aRk9tFx7Z";

// Puts a backslash before each dot so an origin matches literally inside a regular expression:
// "api.zsxq.com" becomes "api\.zsxq\.com". No other character is escaped.
std::string escape_dots(const std::string& origin) {
    std::string out;
    for (char c : origin) {
        if (c == '.') out += '\\';
        out += c;
    }
    return out;
}

// $HOME first, as every desktop program does; the password database when it is unset.
fs::path user_home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    // The last fallback, used when both HOME and the password database give nothing.
    return fs::current_path();
}

}  // namespace

Os current_os() {
#if defined(_WIN32)
    return Os::Windows;
#elif defined(__APPLE__)
    return Os::MacOS;
#else
    return Os::Linux;
#endif
}

// setting_dir and setting_ are built from the member home. home is declared first, so it is
// already initialised when they read it.
Config::Config(fs::path home_dir)
    : home(std::move(home_dir)),
      setting_dir(home / ".tobrask"),
      app_dir(executable_dir()),
      setting_(Setting::defaults(home)),
      db_password_(kDefaultDbPassword) {}

// Returns a copy taken under the lock, so the caller never holds a reference into the shared
// settings.
Setting Config::setting() const {
    std::lock_guard lock(mutex_);
    return setting_;
}

void Config::set_setting(Setting setting) {
    std::lock_guard lock(mutex_);
    setting_ = std::move(setting);
}

fs::path Config::workspace() const {
    std::lock_guard lock(mutex_);
    return setting_.workspace;
}

std::string Config::api_url() const { return api_origin + "/"; }
std::string Config::group_api_url() const { return api_origin + "/v2/groups/"; }
std::string Config::sticky_api_url() const {
    return escape_dots(api_origin) + R"(/v2/groups/\d+/topics/sticky)";
}
std::string Config::topic_api_url() const {
    return escape_dots(api_origin) + R"(/v2/(groups|hashtags)/\d+/topics\?)";
}
std::string Config::topic_url() const { return web_origin + "/dweb2/index/topic_detail"; }
// Anchored at both ends with ^ and $, unlike the two API patterns.
std::string Config::planet_link_pattern() const { return "^" + escape_dots(web_origin) + R"(/group/\d+$)"; }
// The manual ships with the application, so it opens without the maker's site.
std::string Config::quick_start_page() const { return "file://" + (app_dir / "resource" / "manual" / "index.html").string(); }
std::string Config::setting_help_page() const {
    return "file://" + (app_dir / "resource" / "manual" / "usage.html").string() + "#%E8%AE%BE%E7%BD%AE";
}
std::string Config::send_log_url() const { return maker_origin + "/api/log/"; }

std::string Config::db_uri() const {
    // Percent-encoding keeps characters such as '@', ':' or '/' in the password from breaking the
    // URI; a null result gives an empty password.
    char* escaped = curl_easy_escape(nullptr, db_password_.data(), static_cast<int>(db_password_.size()));
    std::string password = escaped ? escaped : "";
    curl_free(escaped);
    return "mongodb://" + db_user + ":" + password + "@" + db_host + ":" + std::to_string(db_port) + "/" +
           db_name + "?authSource=" + db_name;
}

// Each call reads the workspace under the lock, so every derived path follows the latest setting.
fs::path Config::log_dir() const { return workspace() / "log"; }
fs::path Config::log_file() const { return log_dir() / "app.log"; }
fs::path Config::db_log_file() const { return log_dir() / "db.log"; }
fs::path Config::data_dir() const { return workspace() / "data"; }
fs::path Config::browser_cache_dir() const { return data_dir() / "cache"; }
fs::path Config::download_dir() const { return data_dir() / "download"; }
fs::path Config::images_dir() const { return download_dir() / "images"; }
fs::path Config::db_dir() const { return data_dir() / "mongo"; }
fs::path Config::export_dir() const { return data_dir() / "export"; }

fs::path Config::chrome_dir() const {
    // Linux breaks out to the shared return below, so every Os value yields a path.
    switch (current_os()) {
        case Os::Windows: return workspace() / "chrome-win64";
        case Os::MacOS: return workspace() / "Google Chrome for Testing.app";
        case Os::Linux: break;
    }
    return workspace() / "chrome-linux64";
}

fs::path Config::chrome_binary() const {
    switch (current_os()) {
        case Os::Windows: return chrome_dir() / "chrome.exe";
        case Os::MacOS: return chrome_dir() / "Contents" / "MacOS" / "Google Chrome for Testing";
        case Os::Linux: break;
    }
    return chrome_dir() / "chrome";
}

fs::path Config::browser_program() const {
    std::error_code ec;
    const fs::path own = chrome_binary();
    // The workspace binary is returned whenever it exists, and on Windows and macOS even when it
    // is missing; only Linux goes on to look at system Chromium.
    if (fs::exists(own, ec) || current_os() != Os::Linux) return own;
    for (const char* system : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (::access(system, X_OK) == 0) return system;
    return own;
}

fs::path Config::chrome_driver() const {
    return app_dir / "bin" / (current_os() == Os::Windows ? "chromedriver.exe" : "chromedriver");
}

fs::path Config::setting_file() const { return setting_dir / "setting.json"; }
fs::path Config::old_setting_file() const { return home / ".tobrask.json"; }
fs::path Config::db_password_file() const { return setting_dir / "db_password"; }

Config& config() {
    // A function-local static, created on the first call; C++ makes that first initialisation
    // thread-safe.
    static Config instance(user_home());
    return instance;
}

namespace {

void load_db_password(Config& cfg) {
    const fs::path file = cfg.db_password_file();
    struct stat info {};
    // If the file is missing or stat fails, the built-in password stays.
    if (::stat(file.c_str(), &info) != 0) return;
    // Any group or other permission bit rejects the file: mode 0600 passes and 0640 is refused.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        get_logger("config")->warn("{} 可被其他用户读取，已忽略其中的数据库密码", file.string());
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string password;
    // Only the first line is read. Trailing carriage returns and spaces are stripped, so a file
    // saved with CRLF works, and a line that ends up empty keeps the built-in password.
    std::getline(in, password);
    while (!password.empty() && (password.back() == '\r' || password.back() == ' ')) password.pop_back();
    if (!password.empty()) cfg.set_db_password(std::move(password));
}

// TOBRASK_DB_PORT moves the database server off 27018, for a machine where another program holds it.
void load_db_port(Config& cfg) {
    const char* text = std::getenv("TOBRASK_DB_PORT");
    if (!text || !*text) return;
    char* end = nullptr;
    errno = 0;
    // The whole text must be a base-10 number within 1–65535: "27019" is taken, while "2701x", "0"
    // and "70000" warn and keep the current port.
    const long port = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || port < 1 || port > 65535) {
        get_logger("config")->warn("TOBRASK_DB_PORT 不是有效的端口号, 使用默认端口 {}", cfg.db_port);
        return;
    }
    cfg.db_port = static_cast<int>(port);
}

}  // namespace

void new_config(Config& cfg) {
    // Settings load first because log_dir depends on the workspace read from them.
    load_setting(cfg);
    load_db_password(cfg);
    load_db_port(cfg);
    // A failure to create the directory throws out to the caller.
    fs::create_directories(cfg.log_dir());
}

void load_setting(Config& cfg) {
    fs::path file = cfg.setting_file();
    std::error_code ec;
    // The new file wins; the old one is read only when the new one is missing.
    if (!fs::exists(file, ec)) file = cfg.old_setting_file();
    if (!fs::exists(file, ec)) return;

    std::string reason;
    try {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // A failed read is turned into an exception so it takes the same path as a broken file.
        if (!in) throw std::runtime_error("cannot read the file");
        // Parsed against fresh defaults, not the current settings, so keys missing from the file
        // get default values.
        cfg.set_setting(setting_from_json(nlohmann::json::parse(text.str()), Setting::defaults(cfg.home)));
        return;
    } catch (const std::exception& e) {
        reason = e.what();
    }
    // Keep the user's file for inspection: the next save would otherwise replace it silently.
    fs::path aside = file;
    aside += ".broken";
    // If the rename fails, ec is set and the warning leaves out the moved-to part; the settings in
    // cfg are left unchanged.
    fs::rename(file, aside, ec);
    get_logger("config")->warn("设置文件 {} 无效, 已使用默认设置 ({}){}", file.string(), reason,
                               ec ? "" : ", 原文件已移至 " + aside.string());
}

void save_setting(const Config& cfg) {
    const fs::path file = cfg.setting_file();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("无法写入设置文件 " + file.string());
    // The check after close() also catches write errors that appear only when the buffer is
    // flushed.
    out << render_setting_file(cfg.setting());
    out.close();
    if (!out) throw std::runtime_error("无法写入设置文件 " + file.string());
}

fs::path executable_dir() {
    std::error_code ec;
    // Resolves /proc/self/exe, which exists on Linux; if it cannot be read, the current directory
    // stands in.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path();
    return exe.parent_path();
}

}  // namespace tobrask
