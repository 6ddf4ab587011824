// The default database server program, installed as bin/mongod. It accepts mongod's command line
//   --dbpath D --logpath L --bind_ip H --port P [--auth] [--logappend]
// and replaces itself with FerretDB (SQLite storage in D, listening on H:P, log appended to L), so a
// signal sent to this process reaches the server. With --auth the server checks passwords, and a new
// data directory gets the account named by TOBRASK_DB_USER / TOBRASK_DB_PASSWORD / TOBRASK_DB_NAME.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}

// A path as a SQLite "file:" URI: every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const std::string& path) {
    // Hex digits for the percent-encoding: a space (0x20) becomes "%20", so "/tmp/my db" gives
    // "file:/tmp/my%20db/".
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // A trailing slash is always added; an empty path gives "file:/".
    if (out.back() != '/') out += '/';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> values;
    bool auth = false, append = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // "--port=27017" is split at the first "="; "--port=" leaves an empty value, which then
        // takes the next argument like "--port 27017".
        if (auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // A flag with an "=" value, such as "--auth=x", still counts as the bare flag.
        if (arg == "--auth") {
            auth = true;
        } else if (arg == "--logappend") {
            append = true;
        } else if (arg == "--dbpath" || arg == "--logpath" || arg == "--bind_ip" || arg == "--port") {
            if (value.empty()) {
                if (i + 1 >= argc) return fail(2, "Error parsing command line: " + arg + " needs a value");
                value = argv[++i];
            }
            // A repeated option keeps its last value.
            values[arg] = value;
        } else {
            return fail(2, "Error parsing command line: unrecognised option '" + arg + "'");
        }
    }
    for (const char* required : {"--dbpath", "--logpath", "--bind_ip", "--port"})
        if (!values.count(required)) return fail(2, std::string("Error parsing command line: ") + required + " is required");

    const std::string dbpath = values["--dbpath"];
    struct stat info {};
    // Exit code 100 covers a missing data directory and lock failures; 2 is a command-line error
    // and 1 is a log or start failure.
    if (::stat(dbpath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(100, "Data directory " + dbpath + " not found.");

    // One server per data directory: the lock is held by the open descriptor, which survives exec.
    const std::string lock_path = dbpath + "/mongod.lock";
    // This descriptor has no close-on-exec flag, so the flock stays held by the server after
    // execve.
    const int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT, 0600);
    if (lock_fd < 0) return fail(100, "Unable to create/open the lock file: " + lock_path + " (" + std::strerror(errno) + ")");
    // LOCK_NB makes a second launcher on the same directory fail at once instead of waiting.
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0)
        return fail(100, "Unable to lock the lock file: " + lock_path + " (" + std::strerror(errno) +
                             "). Another mongod instance is already running on the " + dbpath + " directory");

    const std::string logpath = values["--logpath"];
    // O_CLOEXEC closes only this descriptor at exec; the copies dup2 makes on stdout and stderr
    // stay open for the server.
    const int log_fd = ::open(logpath.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0600);
    if (log_fd < 0) return fail(1, "Failed to open log file " + logpath + ": " + std::strerror(errno));

    // The server program is looked up beside this executable, wherever it is installed.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string server = (self.parent_path() / "ferretdb").string();
    std::string host = values["--bind_ip"];
    // An IPv6 host such as "::1" is bracketed, giving "[::1]:27017", so its colons are not read as
    // the port separator.
    if (host.find(':') != std::string::npos) host = "[" + host + "]";

    std::vector<std::string> args = {server,
                                      "--handler=sqlite",
                                      "--sqlite-url=" + file_uri(dbpath),
                                      "--state-dir=" + dbpath,
                                      "--listen-addr=" + host + ":" + values["--port"],
                                      "--telemetry=disable",
                                      "--debug-addr=-",
                                      "--log-level=info",
                                      "--log-format=text"};
    if (auth) args.push_back("--test-enable-new-auth");

    std::vector<std::string> env;
    const char* user = std::getenv("TOBRASK_DB_USER");
    const char* password = std::getenv("TOBRASK_DB_PASSWORD");
    const char* database = std::getenv("TOBRASK_DB_NAME");
    // Every inherited TOBRASK_DB_ and FERRETDB_ variable is dropped, so the account settings reach
    // the server only through the three setup variables below.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TOBRASK_DB_", 11) != 0 && std::strncmp(*e, "FERRETDB_", 9) != 0) env.emplace_back(*e);
    // The user and database must be non-empty, but an empty password is still passed on.
    if (auth && user && password && database && *user && *database) {
        env.push_back(std::string("FERRETDB_SETUP_USERNAME=") + user);
        env.push_back(std::string("FERRETDB_SETUP_PASSWORD=") + password);
        env.push_back(std::string("FERRETDB_SETUP_DATABASE=") + database);
    }

    std::vector<char*> c_args, c_env;
    for (auto& a : args) c_args.push_back(a.data());
    c_args.push_back(nullptr);
    for (auto& e : env) c_env.push_back(e.data());
    c_env.push_back(nullptr);

    // A close-on-exec copy of the original stderr is kept at descriptor 3 or above. It vanishes if
    // exec succeeds, but lets a failure be reported to the caller rather than into the log.
    const int saved_stderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(log_fd, STDOUT_FILENO);
    ::dup2(log_fd, STDERR_FILENO);
    ::execve(server.c_str(), c_args.data(), c_env.data());
    // Reaching this line means execve failed, because on success it does not return.
    const std::string message = "Failed to start " + server + ": " + std::strerror(errno) + "\n";
    if (saved_stderr >= 0) (void)!::write(saved_stderr, message.data(), message.size());
    return 1;
}
