/*
 * Moves the browser, data and log folders of the workspace to a new place while the database and
 * logging are stopped, then points the configuration at the new place and restarts them. Any
 * failure after the checks rolls back: moved folders go back in reverse order, the old workspace
 * setting is restored, and the database restarts if it had been stopped.
 */
#include "store/workspace_move.h"

#include <thread>
#include <vector>

#include "config/config.h"
#include "log/log.h"
#include "store/mongo_client.h"

namespace tobrask {

namespace fs = std::filesystem;

void move_path(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) return;
    // Only a move across file systems falls back to a recursive copy, which keeps symlinks as
    // links, followed by removing the source.
    if (ec != std::errc::cross_device_link) throw fs::filesystem_error("无法移动", from, to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::remove_all(from);
}

void migrate_workspace(const fs::path& destination, MongoManager& dbm,
                       const std::function<void(const std::string&)>& progress, const std::function<void()>& pause) {
    auto wait = [&] {
        // The caller's pause replaces the fixed half-second wait between steps.
        if (pause) pause();
        else std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    Config& cfg = config();
    const fs::path old_workspace = cfg.workspace();
    const std::vector<fs::path> folders = {cfg.chrome_dir(), cfg.data_dir(), cfg.log_dir()};
    // Everything that could stop the move is checked before anything moves.
    for (const fs::path& folder : folders) {
        if (!fs::exists(folder)) throw std::runtime_error("要移动的目录不存在: " + folder.string());
        if (fs::exists(destination / folder.filename()))
            throw std::runtime_error("目标目录中已存在 " + (destination / folder.filename()).string());
    }

    progress("正在日志服务...");
    // Logging is closed before the log folder moves.
    close_logging();
    wait();
    std::vector<std::pair<fs::path, fs::path>> moved;
    bool stopped = false;
    try {
        progress("正在停止数据库...");
        // The client's pool is dropped first. stopped then records that a failure must start the
        // database again.
        release_client();
        dbm.stop();
        stopped = true;
        wait();

        progress("正在移动数据...");
        fs::create_directories(destination);
        for (const fs::path& folder : folders) {
            const fs::path target = destination / folder.filename();
            move_path(folder, target);
            moved.emplace_back(folder, target);
        }
        wait();

        progress("正在启动数据库...");
        // The new workspace is saved only after every folder has moved.
        cfg.edit_setting([&](Setting& s) { s.workspace = destination; });
        dbm.update_environment(cfg.db_dir(), cfg.db_log_file());
        dbm.start();

        progress("正在重新配置日志服务...");
        setup_logging();
        wait();
    } catch (const std::exception& e) {
        // Put the workspace back together where it was, then report the failure.
        const std::string failure = e.what();
        std::string recovery;
        try {
            // The database may already run on the moved folders, so it is stopped before they move
            // back.
            if (dbm.running()) dbm.stop();
            for (auto it = moved.rbegin(); it != moved.rend(); ++it) move_path(it->second, it->first);
            cfg.edit_setting([&](Setting& s) { s.workspace = old_workspace; });
            dbm.update_environment(cfg.db_dir(), cfg.db_log_file());
            if (stopped) dbm.start();
        } catch (const std::exception& again) {
            recovery = again.what();
        }
        // Logging is set up again on both paths before the failure is logged.
        setup_logging();
        auto logger = get_logger("workspace");
        logger->error("移动工作目录失败: {}", failure);
        if (!recovery.empty()) logger->error("恢复原工作目录失败: {}", recovery);
        throw std::runtime_error(recovery.empty() ? failure : failure + "; 恢复失败: " + recovery);
    }
}

}  // namespace tobrask
