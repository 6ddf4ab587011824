/*
 * Starts, stops and breaks a real database server through MongoManager, checking the app log
 * messages, authentication, port conflicts, and fake server programs that exit at once or ignore
 * termination. Each test gets a fresh temp dir, a free port, a log file and a client reconnected
 * to that port. Managers built by manager_in keep their data and server log under a per-name
 * subfolder, so one test can use several managers without clashing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "config/config.h"
#include "errors.h"
#include "log/log.h"
#include "store/dbms.h"
#include "store/mongo_client.h"
#include "store/repository.h"
#include "support/database.h"
#include "support/temp_dir.h"

namespace tobrask {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using test::TempDir;

// Messages the log file received, without their time and level prefix.
std::vector<std::string> logged(const std::filesystem::path& file) {
    // Drops the first 26 characters of each line, leaving the level padded to width and then the
    // message, as in "INFO   - ...".
    std::vector<std::string> out;
    std::istringstream in(test::read_file(file));
    for (std::string line; std::getline(in, line);)
        if (line.size() > 23) out.push_back(line.substr(26));
    return out;
}

class ServerLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test takes a free port, and reconnect() points the client at it with the 3-second
        // server selection timeout.
        port = test::free_port();
        setup_logging(dir / "app.log");
        config().db_port = port;
        config().db_server_selection_timeout_ms = 3000;
        reconnect();
    }
    void TearDown() override {
        close_logging();
        config().db_server_selection_timeout_ms = 0;
    }

    MongoManager manager_in(const std::string& name) {
        // Data goes to <name>/mongo and the server log to <name>/log/db.log inside the temp dir.
        return MongoManager(dir / name / "mongo", dir / name / "log" / "db.log", "127.0.0.1", port);
    }
    std::vector<std::string> log() { return logged(dir / "app.log"); }

    TempDir dir;
    int port = 0;
};

TEST_F(ServerLifecycle, StartsAndStopsTheRealServerWithItsMessages) {
    MongoManager manager = manager_in("ws");
    manager.start();
    EXPECT_TRUE(manager.running());
    EXPECT_TRUE(manager._is_port_in_use());
    EXPECT_TRUE(repository::is_server_alive());
    // The second stop only logs that the server is not running. The first start also logs user
    // initialisation, because no marker file exists yet.
    manager.stop();
    manager.stop();
    EXPECT_FALSE(manager._is_port_in_use());
    EXPECT_THAT(log(), ElementsAre("INFO   - 正在初始化数据库用户", "INFO   - 正在启动数据库",
                                   "INFO   - 数据库已停止", "WARNING - 数据库未在运行"));
    // The server's own log file is created at the configured path.
    EXPECT_TRUE(std::filesystem::exists(dir / "ws" / "log" / "db.log"));
}

TEST_F(ServerLifecycle, RefusesAWrongPasswordAndKeepsThePasswordOutOfLogs) {
    MongoManager manager = manager_in("ws");
    manager.start();
    const std::string real_password = config().db_password();
    // After reconnecting with a wrong password, the first query fails with an authentication
    // error; restoring the password and reconnecting works again.
    config().set_db_password("not-the-password");
    reconnect();
    try {
        repository::count_talk({});
        ADD_FAILURE() << "a wrong password was accepted";
    } catch (const MongoError& e) {
        EXPECT_THAT(e.what(), HasSubstr("Authentication failed"));
    }
    config().set_db_password(real_password);
    reconnect();
    EXPECT_EQ(repository::count_talk({}), 0);
    manager.stop();
    // Neither the app log nor the server log may contain the real password.
    for (const auto& file : {dir / "app.log", dir / "ws" / "log" / "db.log"})
        EXPECT_THAT(test::read_file(file), ::testing::Not(HasSubstr(real_password))) << file;
}

TEST_F(ServerLifecycle, PortTakenFailsWithoutLaunchingOrCreatingDirectories) {
    // A listening loopback socket on the chosen port makes the port taken before start() runs.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    MongoManager manager = manager_in("ws");
    try {
        manager.start();
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        // start fails with DatabaseError, creates no directory and writes a single error line.
        EXPECT_STREQ(e.what(), "数据库端口已被占用");
    }
    ::close(fd);
    EXPECT_FALSE(manager.running());
    EXPECT_FALSE(std::filesystem::exists(dir / "ws"));
    EXPECT_THAT(log(), ElementsAre("ERROR  - 数据库端口已被其他程序占用，无法启动服务器"));
}

TEST_F(ServerLifecycle, ProgramThatExitsAtOnceReportsItsErrorText) {
    // The same early-exit message comes back whether the user marker is missing (user set up
    // first) or present (plain start), so both paths report the program's own output text.
    for (bool user_exists : {false, true}) {
        MongoManager manager = manager_in(user_exists ? "known" : "new");
        manager.set_program(std::filesystem::path(TOBRASK_TEST_DATA_DIR) / "fake_servers" / "exits_at_once");
        // A marker file in the data directory makes the manager treat the user as already set up.
        if (user_exists) test::write_file(dir / "known" / "mongo" / kUserMarkerFile, "");
        try {
            manager.start();
            ADD_FAILURE();
        } catch (const DatabaseError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "数据库启动超时: Unable to lock the lock file: mongod.lock (Resource temporarily unavailable)\n");
        }
    }
}

TEST_F(ServerLifecycle, ServerIgnoringTerminateIsKilledAfterTheWarning) {
    MongoManager manager = manager_in("ws");
    manager.set_program(std::filesystem::path(TOBRASK_TEST_DATA_DIR) / "fake_servers" / "ignores_term");
    // The terminate wait is cut to 300 ms, so the forced shutdown comes quickly, while the other
    // waits are long enough not to fire first.
    manager.set_timeouts({.early_exit = std::chrono::seconds(5), .ready = std::chrono::seconds(5),
                          .terminate = std::chrono::milliseconds(300), .kill = std::chrono::seconds(2)});
    // The marker skips user initialisation, so the log begins with the start message.
    test::write_file(dir / "ws" / "mongo" / kUserMarkerFile, "");
    try {
        manager.start();  // the program speaks no database protocol
        ADD_FAILURE();
    } catch (const DatabaseError& e) {
        EXPECT_THAT(e.what(), StartsWith("数据库操作错误: "));
    }
    // A failed start leaves the process running, so stop must still end it.
    EXPECT_TRUE(manager.running());
    manager.stop();
    EXPECT_FALSE(manager.running());
    EXPECT_FALSE(manager._is_port_in_use());
    EXPECT_THAT(log(), ElementsAre("INFO   - 正在启动数据库", "WARNING - 数据库未能正常终止，正在强制关闭",
                                   "INFO   - 数据库已停止"));
}

TEST_F(ServerLifecycle, UpdatedEnvironmentTakesEffectAtTheNextStart) {
    MongoManager manager = manager_in("first");
    manager.start();
    manager.stop();
    // The new data and log paths are used only from the next start on; the marker and log file
    // then appear under "second".
    manager.update_environment(dir / "second" / "mongo", dir / "second" / "logs" / "db.log");
    manager.start();
    EXPECT_TRUE(repository::is_server_alive());
    manager.stop();
    EXPECT_TRUE(std::filesystem::exists(dir / "second" / "mongo" / kUserMarkerFile));
    EXPECT_TRUE(std::filesystem::exists(dir / "second" / "logs" / "db.log"));
}

}  // namespace
}  // namespace tobrask
