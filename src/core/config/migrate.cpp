#include "config/migrate.h"

namespace tobrask {

namespace fs = std::filesystem;

void migrate(const Config& cfg) {
    fs::create_directories(cfg.setting_dir);
    std::error_code ec;
    if (!fs::exists(cfg.setting_file(), ec) && fs::exists(cfg.old_setting_file(), ec)) {
        fs::rename(cfg.old_setting_file(), cfg.setting_file(), ec);
        if (ec) {
            // Home and settings directory on different file systems: copy, then remove the old file.
            fs::copy_file(cfg.old_setting_file(), cfg.setting_file());
            fs::remove(cfg.old_setting_file());
        }
    }
    for (const char* old_log : {".log", ".db.log"}) fs::remove(cfg.workspace() / old_log, ec);
}

}  // namespace tobrask
