/*
 * Gives tests throwaway directories and files and points the shared configuration at them. TempDir
 * owns a directory made by mkdtemp, and ScopedWorkspace swaps the configured workspace to such a
 * directory until it is destroyed.
 */
#include "support/temp_dir.h"

#include "config/config.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tobrask::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tobrask-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX suffix in place inside the buffer, so path_ is taken from the
    // edited pattern, and only when creation succeeded.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

ScopedWorkspace::ScopedWorkspace() : previous_(config().workspace()) {
    config().edit_setting([&](Setting& s) { s.workspace = dir_.path(); });
}

ScopedWorkspace::~ScopedWorkspace() {
    // The destructor body runs before dir_ is destroyed, so the workspace is restored before its
    // directory is removed. Nested objects must be destroyed in reverse order for the right value
    // to come back.
    config().edit_setting([&](Setting& s) { s.workspace = previous_; });
}

void use_temporary_home(const std::filesystem::path& home, const std::filesystem::path& app_dir) {
    Config& cfg = config();
    cfg.home = home;
    cfg.setting_dir = home / ".tobrask";
    cfg.app_dir = app_dir;
    cfg.edit_setting([&](Setting& s) { s.workspace = home / "tobrask"; });
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Only failure to open throws; the read itself is binary and unchecked.
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    // Missing parent directories are created first; an existing file is truncated.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace tobrask::test
