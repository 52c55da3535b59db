/*
 * Reads the desktop's window list and turns it into facts the stage can use. Perches go through
 * two steps: perches_on_main_display picks windows and scales them to pixels, then
 * perches_for_screen turns those into one screen's points with y pointing up. The full-screen test
 * works the other way, taking a screen's pixels to points to compare them with windows. The list's
 * front-to-back order matters, as both the perch cap and the full-screen test rely on it.
 */
#include "stage/window_facts.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/numbers.h"

namespace bw::stage {

using platform::WindowInfo;

namespace {

// Truncates toward zero into [lo, hi]; NaN gives 0.
double trunc_clamp(double v, double lo, double hi) {
  // Tested first because std::clamp would hand a NaN straight back.
  if (std::isnan(v)) return 0;
  return std::trunc(std::clamp(v, lo, hi));
}

bool contains(const WindowInfo& w, double x, double y) {
  // The right and bottom edges are outside, so a point on the border of two adjoining windows
  // belongs to just one.
  return w.x <= x && x < w.x + w.width && w.y <= y && y < w.y + w.height;
}

// Windows that float briefly over everything (menus, tooltips, notifications) do not decide
// what a screen is showing.
bool transient_overlay(const WindowInfo& w) {
  return w.layer == platform::layer::kPopup || w.layer == platform::layer::kNotification;
}

}  // namespace

int64_t own_pid() { return static_cast<int64_t>(::getpid()); }

std::vector<WindowInfo> list_other_windows(platform::Desktop& desktop, int options) {
  std::vector<WindowInfo> out;
  const int64_t me = own_pid();
  for (auto& w : desktop.windows()) {
    if (w.pid == me) continue;
    if ((options & kExcludeDesktopElements) && w.layer == platform::layer::kDesktop) continue;
    out.push_back(std::move(w));
  }
  return out;
}

bool is_perch_window(const WindowInfo& info, int64_t own) {
  if (info.layer != platform::layer::kNormal) return false;
  if (info.pid == own) return false;
  // Written as a negation so that a NaN alpha is refused too.
  if (!(info.alpha > 0)) return false;
  return info.width >= kMinPerchWindowWidth && info.height >= kMinPerchWindowHeight;
}

std::vector<PerchPixels> perches_on_main_display(platform::Desktop& desktop) {
  const auto windows = list_other_windows(desktop, kPerchListOptions);
  double scale = 1;
  if (auto monitors = desktop.monitors()) {
    const platform::Monitor* main = nullptr;
    for (const auto& m : *monitors) {
      const auto& f = m.frame;
      // A monitor at x = -1920 with width 1920 ends at 0 and so does not hold the origin; its
      // neighbour starting at 0 does.
      if (f.x <= 0 && 0 < f.x + f.width && f.y <= 0 && 0 < f.y + f.height) {
        main = &m;
        break;
      }
    }
    if (!main)
      for (const auto& m : *monitors)
        if (m.primary) main = &m;
    if (main) scale = main->scale;
  }
  if (!std::isfinite(scale) || scale < 1) scale = 1;

  std::vector<PerchPixels> rows;
  const int64_t me = own_pid();
  for (const auto& w : windows) {
    if (!is_perch_window(w, me)) continue;
    // Edges are rounded, not the size: x 10.5 and width 100 at scale 2 give 21 and 221.
    rows.push_back({w.number, util::round_saturating(w.x * scale),
                    util::round_saturating(w.y * scale),
                    util::round_saturating((w.x + w.width) * scale),
                    util::round_saturating((w.y + w.height) * scale)});
    // Windows come front to back, so the cap drops the rearmost ones.
    if (rows.size() == kMaxPerches) break;
  }
  return rows;
}

std::vector<PerchRow> perches_for_screen(const std::vector<PerchPixels>& rows,
                                         const ScreenGeometry& g) {
  const double s = util::normalised_scale(g.scale);
  const double W = g.w / s;
  const double H = g.h / s;
  std::vector<PerchRow> out;
  for (const auto& r : rows) {
    const double X0 = (static_cast<double>(r.x0) - g.x) / s;
    const double X1 = (static_cast<double>(r.x1) - g.x) / s;
    if (X1 - X0 < kMinPerchRowWidth) continue;
    const double Y0 = (static_cast<double>(r.y0) - g.y) / s;
    const double Y1 = (static_cast<double>(r.y1) - g.y) / s;
    if (Y1 - Y0 < kMinPerchRowHeight) continue;
    // Rows wholly off the screen are dropped; one that is partly off keeps its full extent and is
    // not clipped.
    if (Y1 < 0 || Y0 > H || X0 > W || X1 < 0) continue;
    // H minus y turns the axis over. On a screen at y 0, 2160 pixels high at scale 2, H is 1080,
    // and a window from pixel 400 to 1200 gets top 880 and bottom 480.
    out.push_back({static_cast<double>(r.number), X0, X1, H - Y0, H - Y1});
  }
  return out;
}

std::optional<bool> screen_in_full_screen_space(platform::Desktop& desktop,
                                                const std::optional<ScreenGeometry>& g) {
  if (!g) return std::nullopt;
  const double s = util::normalised_scale(g->scale);
  const double x = trunc_clamp(g->x, -2147483648.0, 2147483647.0);
  const double y = trunc_clamp(g->y, -2147483648.0, 2147483647.0);
  const double w = trunc_clamp(g->w, 0, 4294967295.0);
  const double h = trunc_clamp(g->h, 0, 4294967295.0);
  // Window frames are in points, so the centre is divided by the scale: x 1920 and width 3840 at
  // scale 2 give 1920.
  const double cx = (x + w / 2) / s;
  const double cy = (y + h / 2) / s;
  for (const auto& win : list_other_windows(desktop, kOnScreenOnly)) {
    if (!(win.alpha > 0) || transient_overlay(win) || win.layer == platform::layer::kDesktop)
      continue;
    // The first window under the centre decides, so an ordinary window in front of a full-screen
    // one gives false.
    if (contains(win, cx, cy)) return win.full_screen;
  }
  return false;
}

int64_t frontmost_app_pid(platform::Desktop& desktop) { return desktop.frontmost_app_pid(); }

}  // namespace bw::stage
