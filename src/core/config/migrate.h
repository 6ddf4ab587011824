#pragma once

#include "config/config.h"

namespace tobrask {

// Moves files left by earlier versions: creates the settings directory, moves `~/.tobrask.json` to
// `~/.tobrask/setting.json` when the new file is missing, and deletes ".log" and ".db.log" directly
// under the workspace.
void migrate(const Config& cfg);

}  // namespace tobrask
