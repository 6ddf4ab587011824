#pragma once
// Lifecycle of the private database server: started at launch on the loopback address with
// authentication, stopped at quit, restarted on new paths when the workspace moves.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "utils/child_process.h"

namespace tobrask {

// The account the application logs in with. A new data directory gets it before the first
// authenticated start.
struct DatabaseCredentials {
    std::string user;
    std::string password;
    std::string database;
};

// How long each step may take; tests shorten them.
struct MongoTimeouts {
    std::chrono::milliseconds early_exit{5000};
    std::chrono::milliseconds ready{15000};
    std::chrono::milliseconds terminate{5000};
    std::chrono::milliseconds kill{2000};
    std::chrono::milliseconds probe{1000};
};

class MongoManager {
public:
    MongoManager(std::filesystem::path dbpath, std::filesystem::path logpath, std::string host, int port,
                 std::string program_name = "mongod");
    ~MongoManager();
    MongoManager(const MongoManager&) = delete;
    MongoManager& operator=(const MongoManager&) = delete;

    // Starts the server and ensures the indexes. Throws DatabaseError.
    void start();
    // Stops the server this manager started. Throws DatabaseError when stopping fails.
    void stop();
    // New paths for the next start.
    void update_environment(std::filesystem::path dbpath, std::filesystem::path logpath);

    bool _is_port_in_use() const;
    bool _wait_for_mongodb_ready(std::chrono::milliseconds timeout) const;

    const std::filesystem::path& program() const { return program_; }
    void set_program(std::filesystem::path program) { program_ = std::move(program); }
    void set_credentials(DatabaseCredentials credentials) { credentials_ = std::move(credentials); }
    void set_timeouts(MongoTimeouts timeouts) { timeouts_ = timeouts; }
    bool running() const { return process_ != nullptr; }
    // The server's process id while this manager runs it, 0 otherwise.
    pid_t pid() const;

private:
    std::vector<std::string> arguments(bool with_auth) const;
    std::unique_ptr<ChildProcess> launch(bool with_auth) const;
    // Waits until the port opens or the process ends, up to `timeout`; true when the port is open.
    bool wait_for_port_or_exit(ChildProcess& process, std::chrono::milliseconds timeout) const;
    void ensure_database_user();
    void stop_process(std::unique_ptr<ChildProcess>& process);

    std::filesystem::path program_;
    std::filesystem::path dbpath_;
    std::filesystem::path logpath_;
    std::string host_;
    int port_;
    DatabaseCredentials credentials_;
    MongoTimeouts timeouts_;
    std::unique_ptr<ChildProcess> process_;
};

// The file in the data directory that records that the application's user exists.
inline constexpr const char* kUserMarkerFile = "tobrask-user.ok";

}  // namespace tobrask
