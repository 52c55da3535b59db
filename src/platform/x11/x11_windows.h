// The window manager's client list as WindowInfo rows, and the active window.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/types.h"
#include "platform/x11/x11_util.h"

namespace bw::platform::x11 {

// Managed windows on screen (the current desktop or every desktop, mapped, not minimised),
// front to back, bounds in points (pixels / scale) including the frame.
std::vector<WindowInfo> list_windows(Display* d, const Atoms& atoms, double scale);

// The active window's _NET_WM_PID; 0 when there is no active window or it has no pid.
int64_t active_window_pid(Display* d, const Atoms& atoms);

// Asks the window manager to activate `window`.
void activate_window(Display* d, const Atoms& atoms, Window window);

}  // namespace bw::platform::x11
