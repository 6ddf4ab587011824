#pragma once
// The start sequence of the process, from configuration to the stop of the database server.

#include <functional>

class QApplication;

namespace tobrask {

class App;

struct StartHooks {
    // Called once the main window is shown and `migrate` has run, before the event loop (tests use it
    // to look at the window and close it).
    std::function<void(App&)> on_window_ready;
};

// Runs the whole application and returns the process exit status. The configuration must already be
// built (new_config).
int run_application(QApplication& qt, const StartHooks& hooks = {});

}  // namespace tobrask
