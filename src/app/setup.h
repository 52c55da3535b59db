// The setup step: runs once on the main thread when the event loop is ready, before any
// window exists.
#pragma once

#include <functional>

#include "app/app.h"
#include "platform/shell.h"

namespace bw::app {

// In order: one copy at a time (may end the process with code 0), no taskbar presence, the
// workspace-change hook, the update and pack threads, the tray menu and icon with its full
// picture, and last the stage thread. Only the tray steps can fail; their error is fatal to
// the shell.
platform::Status setup_app(App& app);

// The threads the setup starts, each answering whether it started: the update and pack threads
// after the workspace hook, the stage thread last. Tests pass their own (no update thread when
// it is left empty).
struct SetupThreads {
  std::function<platform::Status()> update;
  std::function<platform::Status()> pack;
  std::function<platform::Status()> stage;
};
platform::Status setup_app(App& app, const SetupThreads& threads);

// Tells every page that the workspace changed: the app event "space-changed" with null.
void emit_space_changed(core::App& app);

// Sets the app's space-change slot to a callback that emits "space-changed"; when the slot took
// it, installs the workspace watch (which fires the slot) at most once per app.
void hook_space_changes(core::App& app);

}  // namespace bw::app
