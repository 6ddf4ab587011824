/*
 * Runs the database server as a child process of the application. start() refuses an occupied port
 * and creates the data and log directories. It then gives a fresh data directory the application's
 * account through one unauthenticated run, launches the server with --auth, waits for its port to
 * answer and has the repository ensure its indexes. Readiness is judged only by whether a TCP
 * connect to host_:port_ succeeds, polled until a deadline or until the child exits. stop() and
 * the destructor end the child with terminate and then kill, each bounded by its timeout;
 * update_environment only changes the paths the next start uses.
 */
#include "store/dbms.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "config/config.h"
#include "errors.h"
#include "log/log.h"
#include "store/bson_convert.h"
#include "store/mongo_client.h"
#include "store/repository.h"

namespace tobrask {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

auto logger() { return get_logger("dbms"); }

// Server error codes that ensure_database_user treats as success for createUser: a server without
// that command, or an account that is already present.
constexpr unsigned kCommandNotFound = 59;
constexpr unsigned kUserAlreadyExists = 51003;

// Names of the environment variables through which the server program may learn the application's
// account (our default server creates it from them; a genuine mongod ignores them). Never a
// command-line argument, which other users could read.
constexpr const char* kEnvUser = "TOBRASK_DB_USER";
constexpr const char* kEnvPassword = "TOBRASK_DB_PASSWORD";
constexpr const char* kEnvDatabase = "TOBRASK_DB_NAME";

}  // namespace

// The program lives in the application's bin directory, with .exe added on Windows; for "mongod"
// on Linux that is <app_dir>/bin/mongod. The credentials are read from the configuration once here
// and can be replaced with set_credentials before start().
MongoManager::MongoManager(fs::path dbpath, fs::path logpath, std::string host, int port, std::string program_name)
    : program_(config().app_dir / "bin" / (current_os() == Os::Windows ? program_name + ".exe" : program_name)),
      dbpath_(std::move(dbpath)),
      logpath_(std::move(logpath)),
      host_(std::move(host)),
      port_(port),
      credentials_{config().db_user, config().db_password(), config().db_name} {}

// Stops a server this manager still owns, so quitting does not leave it running; the early return
// also avoids stop()'s warning when nothing runs.
MongoManager::~MongoManager() {
    if (!process_) return;  // already stopped: nothing to say
    try {
        stop();
    } catch (const std::exception&) {
        // Already logged by stop(); a destructor must not throw.
    }
}

pid_t MongoManager::pid() const { return process_ ? process_->pid() : 0; }

// Probes with a non-blocking IPv4 connect: an immediate success, or a connection completed within
// timeouts_.probe, means something listens. A host_ that is not a numeric IPv4 address, a socket
// that cannot be created, a refused connection or a probe timeout all give false, so the answer is
// "not in use" whenever the check itself cannot be made.
bool MongoManager::_is_port_in_use() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    bool open = false;
    if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) == 1) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            open = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(timeouts_.probe.count())) == 1) {
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                open = error == 0;
            }
        }
    }
    ::close(fd);
    return open;
}

// Polls every 100 ms and probes before checking the deadline, so even a zero timeout probes once.
// Unlike wait_for_port_or_exit, it does not notice a child that has exited.
bool MongoManager::_wait_for_mongodb_ready(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (_is_port_in_use()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

bool MongoManager::wait_for_port_or_exit(ChildProcess& process, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (_is_port_in_use()) return true;
        // An exited child can never open the port, so waiting stops at once; because the port is
        // probed first, a port that answered counts as ready even if the child ended right after.
        if (!process.running() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::vector<std::string> MongoManager::arguments(bool with_auth) const {
    std::vector<std::string> args = {program_.string(), "--dbpath",  dbpath_.string(), "--logpath",
                                     logpath_.string(), "--bind_ip", host_,            "--port",
                                     std::to_string(port_)};
    if (with_auth) args.push_back("--auth");
    args.push_back("--logappend");
    return args;
}

// The account reaches the child only through environment variables, on unauthenticated and
// authenticated starts alike; any failure to spawn the process surfaces as DatabaseError.
std::unique_ptr<ChildProcess> MongoManager::launch(bool with_auth) const {
    try {
        return std::make_unique<ChildProcess>(
            arguments(with_auth), std::vector<std::pair<std::string, std::string>>{
                                      {kEnvUser, credentials_.user},
                                      {kEnvPassword, credentials_.password},
                                      {kEnvDatabase, credentials_.database}});
    } catch (const std::exception& e) {
        throw DatabaseError(std::string("数据库启动超时: ") + e.what());
    }
}

// Runs once per data directory: the marker file written at the end skips all of this on later
// starts. It is written only after the account was created or found unnecessary, so a failed
// attempt is retried at the next start.
void MongoManager::ensure_database_user() {
    const fs::path marker = dbpath_ / kUserMarkerFile;
    if (fs::exists(marker)) return;
    logger()->info("正在初始化数据库用户");

    // A start without authentication lets the account be created; a server that has no such
    // command creates the account itself at its first authenticated start.
    auto process = launch(false);
    // An exited child's standard error explains why and goes into the message; the child is
    // stopped before throwing, so no unauthenticated server stays up.
    if (!wait_for_port_or_exit(*process, timeouts_.ready)) {
        const std::string error = process->running() ? "" : process->standard_error();
        stop_process(process);
        throw DatabaseError("数据库启动超时: " + error);
    }
    // Errors are collected rather than thrown so that stop_process below runs on every path before
    // anything is reported.
    std::string failure;
    try {
        MongoClient setup("mongodb://" + host_ + ":" + std::to_string(port_) + "/?serverSelectionTimeoutMS=10000");
        auto lease = setup.lease();
        auto command = to_bson(json{{"createUser", credentials_.user},
                                    {"pwd", credentials_.password},
                                    {"roles", json::array({json{{"role", "readWrite"}, {"db", credentials_.database}}})}});
        bson_error_t error;
        bson_t reply;
        // The command runs in the application's database, so the account is defined there with
        // readWrite on that database only.
        const bool ok = mongoc_client_command_simple(lease.get(), credentials_.database.c_str(), command.get(), nullptr,
                                                     &reply, &error);
        // libmongoc initializes reply even when the command fails, so it is destroyed on both
        // paths.
        bson_destroy(&reply);
        if (!ok && error.code != kCommandNotFound && error.code != kUserAlreadyExists) failure = error.message;
    } catch (const std::exception& e) {
        failure = e.what();
    }
    stop_process(process);
    if (!failure.empty()) throw DatabaseError("数据库操作错误: " + failure);
    std::ofstream(marker) << "user created\n";
}

// The port must be free before anything else, so another program already listening there is never
// taken for this server.
void MongoManager::start() {
    if (_is_port_in_use()) {
        logger()->error("数据库端口已被其他程序占用，无法启动服务器");
        throw DatabaseError("数据库端口已被占用");
    }
    fs::create_directories(dbpath_);
    if (logpath_.has_parent_path()) fs::create_directories(logpath_.parent_path());
    if (process_) return;

    // Done before the --auth launch; it starts and stops its own unauthenticated server on the
    // same port.
    ensure_database_user();
    logger()->info("正在启动数据库");
    process_ = launch(true);

    // Proceed as soon as the server answers; an early exit is reported with its error text.
    if (!wait_for_port_or_exit(*process_, timeouts_.early_exit)) {
        if (!process_->running()) throw DatabaseError("数据库启动超时: " + process_->standard_error());
        if (!_wait_for_mongodb_ready(timeouts_.ready)) throw DatabaseError("数据库启动超时: ");
    }

    // Indexes need the running, authenticated server; a MongoError is wrapped so callers see a
    // DatabaseError, with the original kept nested.
    try {
        repository::ensure_indexes();
    } catch (const MongoError& e) {
        std::throw_with_nested(DatabaseError(std::string("数据库操作错误: ") + e.what()));
    }
}

// Asks the process to end and waits timeouts_.terminate, then kills it and waits timeouts_.kill.
// On success the pointer is reset. If even the kill does not end it, release() leaves the pointer
// null without destroying the object, and runtime_error is thrown.
void MongoManager::stop_process(std::unique_ptr<ChildProcess>& process) {
    process->terminate();
    if (!process->wait_for_exit(timeouts_.terminate)) {
        logger()->warn("数据库未能正常终止，正在强制关闭");
        process->kill();
        if (!process->wait_for_exit(timeouts_.kill)) {
            process.release();  // still running: leave it rather than block on it
            throw std::runtime_error("等待数据库进程结束超时");
        }
    }
    process.reset();
}

// process_ is null after this on every path, so running() reports false and the destructor does
// not try again after a failed stop.
void MongoManager::stop() {
    if (!process_) {
        logger()->warn("数据库未在运行");
        return;
    }
    try {
        stop_process(process_);
        logger()->info("数据库已停止");
    } catch (const std::exception& e) {
        process_.reset();
        const std::string text = std::string("停止数据库时发生错误: ") + e.what();
        logger()->error("{}", text);
        throw DatabaseError(text);
    }
}

// Leaves a running server untouched; the new data directory gets its own marker check, and so its
// own account, at the next start().
void MongoManager::update_environment(fs::path dbpath, fs::path logpath) {
    dbpath_ = std::move(dbpath);
    logpath_ = std::move(logpath);
}

}  // namespace tobrask
