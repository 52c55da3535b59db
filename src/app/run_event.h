// The event loop's exit requests.
#pragma once

#include <optional>

namespace bw::app {

// Answers true to prevent the exit. The shell asks without a code when the last window
// closes: the program lives on in its tray icon. An exit with a code (quit, the relaunch
// after an update) goes through.
bool on_run_event(std::optional<int> exit_code);

}  // namespace bw::app
