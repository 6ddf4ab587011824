/*
 * Starts a program directly from an argument list with posix_spawn, sending its standard output
 * and standard error into two pipes and reading its standard input from /dev/null. The constructor
 * builds the environment and argument arrays, spawns the child, closes the write ends and hands
 * the read ends to a reader thread running drain(). drain() reads both pipes until end of file,
 * keeps only the start of standard error under mutex_, then sets drained_ and wakes
 * standard_error(). running() reaps the child without blocking and records its status, and
 * wait_for_exit() polls running(). The destructor kills a child that is still running before it
 * joins the reader.
 */
#include "utils/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace tobrask {

namespace {

// Cap on the standard error kept. Bytes past it are still read, so the child never blocks on the
// pipe, but they are dropped.
constexpr size_t kKeptErrorBytes = 64 * 1024;

// Closes only a valid descriptor and then marks it -1, which drain() takes to mean that this pipe
// is finished.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& extra_env, bool own_group)
    : own_group_(own_group) {
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    // O_CLOEXEC keeps these descriptors out of the child except where the file actions dup2 them
    // onto descriptors 1 and 2, because dup2 clears the flag on the copy.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        const int error = errno;
        // If the second pipe fails, the first is already open. Slots still at -1 are skipped, so
        // each descriptor that was opened is closed once.
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd >= 0) ::close(fd);
        throw std::system_error(error, std::generic_category(), "pipe");
    }

    std::vector<std::string> env_storage;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        // An inherited entry is dropped when it begins with an extra key followed by "=". With
        // extra_env {PATH, /x}, the inherited PATH=... goes and PATH=/x is appended below. The key
        // must match exactly, case included.
        for (const auto& [key, value] : extra_env) replaced = replaced || entry.rfind(key + "=", 0) == 0;
        if (!replaced) env_storage.push_back(entry);
    }
    for (const auto& [key, value] : extra_env) env_storage.push_back(key + "=" + value);
    std::vector<char*> envp;
    // envp and args point into env_storage and argv, so both must outlive the posix_spawn call
    // below.
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling and an empty mask whatever this process uses.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        // Process group 0 makes the child's own pid its group id, which kill_group() later signals
        // as -pid_.
        posix_spawnattr_setpgroup(&attributes, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attributes, flags);
    // posix_spawn does not search PATH, so args[0] must be a path. Its failure comes back as the
    // return value, not in errno.
    const int rc = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The write ends were closed above whatever rc is, so once the child and its descendants exit,
    // the reader sees end of file instead of waiting on this process's own copies.
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        throw std::system_error(rc, std::generic_category(), "无法启动 " + argv.front());
    }
    // The reader thread owns the two read ends and captures this. The deleted copy operations keep
    // the object where the thread expects it.
    reader_ = std::thread([this, out = out_pipe[0], err = err_pipe[0]] { drain(out, err); });
}

ChildProcess::~ChildProcess() {
    // A child still running gets SIGKILL and up to two seconds to be reaped. join then waits for
    // the reader, which returns once every holder of the pipes' write ends has closed them.
    if (!reaped_ && running()) {
        kill();
        wait_for_exit(std::chrono::seconds(2));
    }
    if (reader_.joinable()) reader_.join();
}

void ChildProcess::drain(int out_fd, int err_fd) {
    char buffer[4096];
    // poll ignores entries whose descriptor is negative, so a finished pipe drops out, and the
    // loop ends when both are closed.
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        // A timeout of -1 blocks until there is data or a hang-up. EINTR retries, and any other
        // error ends reading.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_fd : err_fd;
            if (fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // 0 means end of file and a negative result means a read error; either closes that
            // pipe.
            if (n <= 0) {
                close_fd(fd);
                continue;
            }
            // Standard output is read and discarded, and only standard error is kept. With 65000
            // bytes already kept and a 4096-byte read, only 536 bytes are appended.
            if (i == 1) {
                std::lock_guard lock(mutex_);
                if (stderr_text_.size() < kKeptErrorBytes)
                    stderr_text_.append(buffer, std::min(static_cast<size_t>(n), kKeptErrorBytes - stderr_text_.size()));
            }
        }
    }
    close_fd(out_fd);
    close_fd(err_fd);
    // drained_ is set under the mutex, so standard_error() cannot miss the notification between
    // its check and its wait.
    std::lock_guard lock(mutex_);
    drained_ = true;
    drained_cv_.notify_all();
}

// waitpid with WNOHANG returns the pid once the child has ended, 0 while it runs, and -1 on error;
// -1 counts as not running but does not set reaped_. status_ is the exit code or 128 + signal, for
// example 137 for SIGKILL (9).
bool ChildProcess::running() {
    if (reaped_) return false;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

// Polls running() every 20 ms instead of blocking in waitpid, so the timeout can be kept. A zero
// timeout still checks once.
bool ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The pipes close when the child ends, unless a grandchild still holds them.
    return true;
}

// Only a child that has not been reaped is signalled, because once it is reaped its pid may belong
// to another process.
void ChildProcess::terminate() {
    if (!reaped_) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
    if (!reaped_) ::kill(pid_, SIGKILL);
}

// A negative pid addresses the whole group. Unlike kill(), this does not check reaped_, so it also
// reaches descendants that are left after the leader has ended.
void ChildProcess::kill_group() {
    if (own_group_ && pid_ > 0) ::kill(-pid_, SIGKILL);
}

std::string ChildProcess::standard_error() {
    std::unique_lock lock(mutex_);
    // The wait happens only after reaping and lasts at most one second. For a running child, the
    // text collected so far is returned at once.
    if (reaped_) drained_cv_.wait_for(lock, std::chrono::seconds(1), [this] { return drained_; });
    return stderr_text_;
}

}  // namespace tobrask
