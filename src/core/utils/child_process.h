#pragma once
// A child process started from an argument list (never a shell) with its standard output and error
// on pipes. A reader thread drains both pipes for the child's whole life, so the child never blocks on
// a full pipe; the first part of its standard error is kept for error messages.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tobrask {

class ChildProcess {
public:
    // Starts `argv` (argv[0] is a path) with the current environment plus `extra_env`.
    // Throws std::system_error when the program cannot be started.
    // With `own_group` the child leads a new process group, so that it and everything it starts can
    // be ended together with kill_group().
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& extra_env = {}, bool own_group = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Waits up to `timeout` for the child to end; true when it has ended.
    bool wait_for_exit(std::chrono::milliseconds timeout);
    bool running();
    // Exit status once ended: the exit code, or 128 + signal.
    int exit_status() const { return status_; }
    void terminate();  // SIGTERM
    void kill();       // SIGKILL
    void kill_group();  // SIGKILL to the child's process group (own_group only)
    // What the child wrote to standard error (its first 64 KiB); once the child has ended, waits
    // briefly for the rest of its output to arrive.
    std::string standard_error();

private:
    void drain(int out_fd, int err_fd);

    pid_t pid_ = -1;
    bool own_group_ = false;
    bool reaped_ = false;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable drained_cv_;
    bool drained_ = false;
    std::string stderr_text_;
};

}  // namespace tobrask
