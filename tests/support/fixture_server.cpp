/*
 * Runs the Python HTTP fixture as a child process on a free loopback port. The constructor polls
 * every 20 ms until a TCP connection to that port succeeds. If the child exits or 10 seconds pass
 * first, it throws with the child's standard error. The destructor kills the child and waits up to
 * two seconds for it to exit.
 */
#include "support/fixture_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/database.h"

namespace tobrask::test {

namespace {
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

FixtureServer::FixtureServer() : port_(free_port()) {
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/python3", std::string(TOBRASK_TEST_FIXTURE_DIR) + "/fixture_server.py", std::to_string(port_)});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port_)) {
        if (!process_->running() || std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("fixture server did not start: " + process_->standard_error());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

FixtureServer::~FixtureServer() {
    process_->kill();
    process_->wait_for_exit(std::chrono::seconds(2));
}

std::string FixtureServer::url(const std::string& path) const {
    // The path is appended as given, so it must begin with a slash.
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace tobrask::test
