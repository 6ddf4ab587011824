#pragma once
// The local HTTP fixture (tests/fixtures/fixture_server.py) on a free loopback port.

#include <memory>
#include <string>

#include "utils/child_process.h"

namespace tobrask::test {

class FixtureServer {
public:
    FixtureServer();
    ~FixtureServer();
    int port() const { return port_; }
    std::string url(const std::string& path) const;

private:
    int port_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace tobrask::test
