// Other programs' windows as the stage uses them: which ones pets may stand on, their rows for
// a stage page, whether a screen is showing a full-screen window, and the frontmost app.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop.h"
#include "stage/geometry.h"

namespace bw::stage {

// Window list options, as bits.
inline constexpr int kOnScreenOnly = 1;
inline constexpr int kExcludeDesktopElements = 16;
// Perches, the stay-off test and the open-apps list.
inline constexpr int kPerchListOptions = kOnScreenOnly | kExcludeDesktopElements;

// The smallest window kept as a perch, in points.
inline constexpr double kMinPerchWindowWidth = 64;
inline constexpr double kMinPerchWindowHeight = 32;
// The smallest perch sent to a page, in stage points.
inline constexpr double kMinPerchRowWidth = 120;
inline constexpr double kMinPerchRowHeight = 80;
inline constexpr size_t kMaxPerches = 200;

// A perch on the main display, physical pixels (top-left origin, y down).
struct PerchPixels {
  int64_t number = 0;
  int64_t x0 = 0;
  int64_t y0 = 0;
  int64_t x1 = 0;
  int64_t y1 = 0;
  bool operator==(const PerchPixels&) const = default;
};

// A perch in one screen's stage points (origin bottom-left, y up, so top > bottom).
struct PerchRow {
  double id = 0;
  double x0 = 0;
  double x1 = 0;
  double top = 0;
  double bottom = 0;
  bool operator==(const PerchRow&) const = default;
};

// This process's id.
int64_t own_pid();

// The desktop's on-screen windows, front to back, without this process's own windows.
// kExcludeDesktopElements also drops desktop background windows.
std::vector<platform::WindowInfo> list_other_windows(platform::Desktop& desktop, int options);

// An ordinary, visible window of another program, big enough to stand on. Desktop, dock,
// panel, notification, menu and override-redirect windows all have a non-zero layer.
bool is_perch_window(const platform::WindowInfo& info, int64_t own_pid);

// The perch windows, front to back (at most kMaxPerches), in the main display's pixels. The
// main display is the monitor holding the desktop's origin, else the primary one.
std::vector<PerchPixels> perches_on_main_display(platform::Desktop& desktop);

// Rows of `rows` that are big enough and touch the screen of `g`, in its stage points.
std::vector<PerchRow> perches_for_screen(const std::vector<PerchPixels>& rows,
                                         const ScreenGeometry& g);

// Whether the screen of `g` is showing a full-screen window: the frontmost window under the
// screen's centre on the current desktop is full screen. nullopt without a geometry.
std::optional<bool> screen_in_full_screen_space(platform::Desktop& desktop,
                                                const std::optional<ScreenGeometry>& g);

// The process id of the active window's owner; 0 when there is none.
int64_t frontmost_app_pid(platform::Desktop& desktop);

}  // namespace bw::stage
