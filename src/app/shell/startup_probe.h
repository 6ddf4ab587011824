#pragma once
// Start-up measurement: with TOBRASK_STARTUP_PROBE=<file> in the environment, the first shown frame
// of the main window writes the milliseconds since the process started to <file> and ends the application
// the normal way. The start-up benchmark and the install test use it.

class QWidget;

namespace tobrask {

void install_startup_probe(QWidget& main_window);

}  // namespace tobrask
