#pragma once
// Moving the whole workspace (browser folder, data and logs) to another directory, with the database
// server stopped on the way and started again on the new paths.

#include <filesystem>
#include <functional>
#include <string>

#include "store/dbms.h"

namespace tobrask {

// Moves the workspace into `destination`, reporting each step's text through `progress`. On success
// the configuration names the new workspace (the caller writes the settings file). On failure it
// throws with the failure's text after putting back whatever was moved, so that the data, the
// database server, the log and the configured workspace all stay together at the old place.
void migrate_workspace(const std::filesystem::path& destination, MongoManager& dbm,
                       const std::function<void(const std::string&)>& progress,
                       const std::function<void()>& pause = {});

// Renames, or copies and removes across file systems.
void move_path(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tobrask
