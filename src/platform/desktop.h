// Facts about the desktop around the program: screens, the pointer, input idle times, other
// programs' windows, the frontmost app, power and theme, workspace changes.
//
// Every query may be called from any thread ([any]); an implementation serialises its own
// access to the display. A fact that cannot be read gives the neutral answer named on the
// query, never an exception.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace bw::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;

  // [any] Every screen; empty when none can be read. The error text when the read fails.
  virtual std::expected<std::vector<Monitor>, std::string> monitors() = 0;
  // [any] The primary screen; nullopt when there is none.
  virtual std::expected<std::optional<Monitor>, std::string> primary_monitor() = 0;

  // [any] The pointer in physical pixels, desktop space (origin top-left, y down).
  virtual std::expected<PointD, std::string> pointer() = 0;
  // [any] Which buttons are held now.
  virtual MouseButtons buttons() = 0;

  // [any] Seconds since any input, and since the last key press; nullopt when unknown.
  virtual std::optional<double> seconds_since_input() = 0;
  virtual std::optional<double> seconds_since_key() = 0;

  // [any] On-screen windows of the current workspace, front to back. The list includes
  // this process's own windows; callers drop them by pid.
  virtual std::vector<WindowInfo> windows() = 0;
  // [any] Process id of the active window's owner; 0 when none.
  virtual int64_t frontmost_app_pid() = 0;
  // [any] Brings the app with `pid` to the front; false when it has no window to activate.
  virtual bool activate_app(int64_t pid) = 0;

  // [any] "AC Power", "Battery Power", "UPS Power", or empty when unknown.
  virtual std::string power_source() = 0;
  // [any] Whether the desktop prefers dark: the colour-scheme portal's answer, else GTK's
  // settings; nullopt when unknown. Never waits on another process.
  virtual std::optional<bool> dark_mode() = 0;
  // [any] Whether a compositing manager draws the screen: only then does a transparent
  // window show what is under it. nullopt when unknown.
  virtual std::optional<bool> composited() = 0;
  // [main] Calls `changed` on the main thread whenever dark_mode() may have changed. Only the
  // first watch is installed; later calls are ignored.
  virtual void watch_dark_mode(std::function<void()> changed) = 0;

  // [any] Calls `changed` on the main thread each time the current workspace changes.
  // Only the first watch is installed; later calls are ignored.
  virtual void watch_workspace(std::function<void()> changed) = 0;
};

}  // namespace bw::platform
