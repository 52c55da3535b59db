// The setup step: runs once on the main thread when the event loop is ready, before any
// window exists.
#pragma once

#include <functional>
#include <mutex>

#include "core/app.h"
#include "platform/shell.h"

namespace bw::app {

// In order: one copy at a time (may end the process with code 0), no taskbar presence, the
// workspace-change hook, the update and pack threads, the tray menu and icon with its full
// picture, and last the stage thread. Only the tray steps can fail; their error is fatal to
// the shell.
platform::Status setup_app(core::App& app);

// A once-set slot for the one callback the workspace watch calls. A second set is refused
// and its callback dropped.
class SpaceChangeHook {
 public:
  bool set(std::function<void()> callback);
  bool is_set() const;
  // Calls the callback, if one is set.
  void fire() const;

 private:
  mutable std::mutex mu_;
  std::function<void()> callback_;
};

// The process-wide slot.
SpaceChangeHook& space_change_hook();

// Tells every page that the workspace changed: the app event "space-changed" with null.
void emit_space_changed(core::App& app);

// Sets `slot` to a callback that emits "space-changed" for `app`; when the slot took it,
// installs the workspace watch (which fires the slot) at most once per `installed`.
void hook_space_changes(core::App& app, SpaceChangeHook& slot, std::once_flag& installed);

}  // namespace bw::app
