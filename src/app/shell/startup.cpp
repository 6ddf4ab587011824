/*
 * Runs the process from start to end. It builds the database manager from the configuration,
 * creates the client, sets up logging, then starts the server, builds the main window, runs
 * migration and the optional hook, and enters the Qt event loop. A database error is logged and
 * shown in an error box; other errors close the window and are logged. Afterwards the window is
 * destroyed, the client released and the server stopped. Only a failed stop sets a failing status.
 * A shared pointer lets an exit handler stop the server if the process ends before that last stop.
 */
#include "shell/startup.h"

#include <QApplication>

#include <cstdlib>

#include "config/config.h"
#include "config/migrate.h"
#include "errors.h"
#include "log/log.h"
#include "shell/base_app.h"
#include "shell/main_window.h"
#include "shell/startup_probe.h"
#include "store/dbms.h"
#include "store/mongo_client.h"
#include "ui/prompter.h"

namespace tobrask {

namespace {

// One slot shared by run_application and stop_at_exit; it points at the manager only while
// run_application is inside its body.
MongoManager*& exit_stop_target() {
    static MongoManager* target = nullptr;
    return target;
}

void stop_at_exit() {
    if (MongoManager* dbm = exit_stop_target()) {
        try {
            dbm->stop();
        } catch (const std::exception&) {
            // stop() has logged it; nothing more can be done while the process ends.
        }
    }
}

}  // namespace

int run_application(QApplication& qt, const StartHooks& hooks) {
    Config& cfg = config();
    MongoManager dbm(cfg.db_dir(), cfg.db_log_file(), cfg.db_host, cfg.db_port);
    client();  // created now, connects at its first use
    setup_logging();
    auto logger = get_logger("main");
    exit_stop_target() = &dbm;
    // The static registers the exit handler once per process, even when run_application runs
    // several times.
    static const bool registered = std::atexit(stop_at_exit) == 0;
    (void)registered;

    std::unique_ptr<App> window;
    bool window_built = false;
    try {
        dbm.start();
        window = std::make_unique<App>(std::function<void(double)>{}, &dbm);
        window_built = true;
        install_startup_probe(*window);
        migrate(cfg);
        if (hooks.on_window_ready) hooks.on_window_ready(*window);
        qt.exec();
    } catch (const DatabaseError& e) {
        HiddenApp hidden;
        log_exception(*logger, spdlog::level::err, "数据库错误");
        prompter().show_error(&hidden, QStringLiteral("错误"),
                              QStringLiteral("数据库错误: %1, 请重启电脑或关闭mongod进程后重试。")
                                  .arg(QString::fromUtf8(e.what())));
    } catch (const std::exception& e) {
        if (window_built && window) window->on_quit();
        log_exception(*logger, spdlog::level::err, "启动或运行时发生错误");
    }
    window.reset();

    int status = EXIT_SUCCESS;
    release_client();  // no idle connections for the server to wait for
    try {
        dbm.stop();
    } catch (const DatabaseError&) {
        status = EXIT_FAILURE;
    }
    // Cleared so the exit handler never reaches the manager once it is destroyed on return.
    exit_stop_target() = nullptr;
    return status;
}

}  // namespace tobrask
