#pragma once
// The one configuration of the process: fixed values, the user's settings, and the workspace paths
// derived from the current workspace each time they are read.

#include <filesystem>
#include <mutex>
#include <string>

#include "config/setting.h"

namespace tobrask {

enum class Os { Linux, Windows, MacOS };
Os current_os();

enum class LogLevel { Debug = 10, Info = 20, Warning = 30, Error = 40, Critical = 50 };

class Config {
public:
    // Defaults for a user whose home directory is `home`; nothing is read or written.
    explicit Config(std::filesystem::path home);

    // The user's settings. Reads take a copy so that any thread may read while the main thread assigns.
    Setting setting() const;
    void set_setting(Setting setting);
    template <typename Edit>
    void edit_setting(Edit&& edit) {
        std::lock_guard lock(mutex_);
        edit(setting_);
    }
    std::filesystem::path workspace() const;

    // Fixed values.
    std::filesystem::path home;
    std::filesystem::path setting_dir;
    std::filesystem::path app_dir;  // holds bin/ and resource/
    std::string app_name = "Tobrask";
    std::string db_host = "127.0.0.1";
    int db_port = 27018;
    std::string db_name = "zsxq";
    std::string db_user = "zsxq";
    LogLevel log_level = LogLevel::Info;
    int general_sleep_second = 3;
    int idle_sleep_second = 10;
    int http_timeout = 5;
    // How long a database operation waits for a reachable server; 0 keeps the client's default (30 s).
    int db_server_selection_timeout_ms = 0;

    // Origins of the service's web application and API, and of the maker's site.
    std::string web_origin = "https://wx.zsxq.com";
    std::string api_origin = "https://api.zsxq.com";
    std::string maker_origin = "https://tobrask.example";

    std::string api_url() const;            // api origin + "/"
    std::string group_api_url() const;      // api origin + "/v2/groups/"
    std::string sticky_api_url() const;     // pattern, matched from the start of an address
    std::string topic_api_url() const;      // pattern, matched from the start of an address
    std::string topic_url() const;          // web origin + "/dweb2/index/topic_detail"
    std::string planet_link_pattern() const;  // web origin + "/group/" + digits, anchored
    std::string quick_start_page() const;
    std::string setting_help_page() const;
    std::string send_log_url() const;

    // The database password. Never log it, show it or pass it on a command line.
    const std::string& db_password() const { return db_password_; }
    void set_db_password(std::string password) { db_password_ = std::move(password); }
    // Connection address with the password percent-encoded. Never log or show it.
    std::string db_uri() const;

    // Paths derived from the current workspace.
    std::filesystem::path log_dir() const;
    std::filesystem::path log_file() const;
    std::filesystem::path db_log_file() const;
    std::filesystem::path data_dir() const;
    std::filesystem::path browser_cache_dir() const;
    std::filesystem::path download_dir() const;
    std::filesystem::path images_dir() const;
    std::filesystem::path db_dir() const;
    std::filesystem::path export_dir() const;
    std::filesystem::path chrome_dir() const;
    std::filesystem::path chrome_binary() const;
    // The browser to start: the workspace's own when it is there, otherwise the system's Chromium
    // (an installed Tobrask), otherwise the workspace path, so the error names the expected place.
    std::filesystem::path browser_program() const;
    std::filesystem::path chrome_driver() const;
    std::filesystem::path setting_file() const;
    std::filesystem::path old_setting_file() const;
    // Optional file, readable by the user only, that overrides the built-in database password.
    std::filesystem::path db_password_file() const;

private:
    mutable std::mutex mutex_;
    Setting setting_;
    std::string db_password_;
};

// The process-wide configuration.
Config& config();

// Builds a ready configuration for `home`: defaults, the settings file, the database password file,
// and the log directory created.
void new_config(Config& cfg);

// Reads `setting_file`, else `old_setting_file`. A file that is not valid JSON or does not validate is
// moved aside to "<name>.broken" with a warning, and the defaults stay.
void load_setting(Config& cfg);

// Writes the settings file; the settings directory must exist. Errors reach the caller.
void save_setting(const Config& cfg);

// The directory holding the running executable.
std::filesystem::path executable_dir();

}  // namespace tobrask
