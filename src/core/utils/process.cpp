/*
 * run_program spawns a program found on PATH, sharing this process's standard streams and
 * environment, and blocks until the program ends. process_age reads this process's start tick from
 * /proc/self/stat and subtracts it from CLOCK_BOOTTIME. It returns nothing when the stat text
 * cannot be read or parsed, or when the clock or tick rate is unavailable.
 */
#include "utils/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

extern char** environ;

namespace tobrask {

int run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for args[0]. With no file actions or attributes, the child
    // inherits this process's descriptors and signal mask.
    if (int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0)
        throw std::system_error(rc, std::generic_category(), "无法启动 " + argv.front());
    int status = 0;
    // Retries when a signal interrupts the wait, so an interruption does not leave the child
    // unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
    }
    // Same encoding as ChildProcess: the exit code, or 128 + the signal number.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::chrono::milliseconds> process_age() {
    // Field 22 of /proc/self/stat is the start in clock ticks after boot; the name field before it
    // may hold blanks, so counting starts after its closing parenthesis.
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind is used because the name itself may contain ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Field 3 is the first field after ')', so the loop leaves field holding field 22, or leaves
    // the stream failed when there are fewer fields.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!fields || ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
    // With 100 ticks per second, a start of 123456 ticks is 1234.56 s after boot. The age is now
    // minus that, so its resolution is one tick.
    const double started = std::stod(field) / static_cast<double>(ticks_per_second);
    const double age = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started;
    return std::chrono::milliseconds(static_cast<long long>(age * 1000));
}

}  // namespace tobrask
