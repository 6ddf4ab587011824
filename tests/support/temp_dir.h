#pragma once

#include <filesystem>
#include <string>

namespace tobrask::test {

// A fresh directory removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points the process configuration's workspace at a fresh directory for the object's life.
class ScopedWorkspace {
public:
    ScopedWorkspace();
    ~ScopedWorkspace();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};

// Gives the process configuration `home` (settings directory and default workspace inside it) and the
// build's application directory, so that no test or benchmark touches the user's own files.
void use_temporary_home(const std::filesystem::path& home, const std::filesystem::path& app_dir);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace tobrask::test
