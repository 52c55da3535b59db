// Each screen's work area: the screen less what docks and panels reserve on it.
//
// _NET_WORKAREA is one rectangle for the whole desktop, wrong as soon as a panel sits on one
// screen of several. Where the window manager publishes one work area per screen
// (_GTK_WORKAREAS_D<desktop>) that is used; otherwise each screen's is worked out from the
// struts the dock windows reserve (_NET_WM_STRUT_PARTIAL, else _NET_WM_STRUT). A single
// screen keeps _NET_WORKAREA: there it is exact, and it holds margins no strut states.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <span>
#include <vector>

#include "platform/types.h"
#include "platform/x11/x11_util.h"

namespace bw::platform::x11 {

// What one window reserves along the desktop's edges, in pixels from the edge of the whole
// desktop (the root window), each with the span along that edge it covers (first and last
// pixel, inclusive).
struct Strut {
  int64_t left = 0, right = 0, top = 0, bottom = 0;
  int64_t left_start_y = 0, left_end_y = 0, right_start_y = 0, right_end_y = 0;
  int64_t top_start_x = 0, top_end_x = 0, bottom_start_x = 0, bottom_end_x = 0;
  bool operator==(const Strut&) const = default;
};

// A _NET_WM_STRUT_PARTIAL value (12 numbers), or a _NET_WM_STRUT one (4 numbers: each edge
// reserved along its whole length on a desktop of `root`'s size). nullopt for any other length.
std::optional<Strut> strut_from(std::span<const unsigned long> values, const RectI& root);

// `monitor` less the struts that reach into it. A strut counts on a screen when the span it
// covers overlaps the screen and its inner edge falls inside it: a panel on the next screen
// reserves a band that crosses this one from the desktop's edge, which is not this screen's.
RectI work_area_from_struts(const RectI& monitor, const RectI& root, std::span<const Strut> struts);

// The rectangle of a per-screen list (x, y, width, height four by four) that overlaps
// `monitor` most, cut to it; nullopt when none overlaps it.
std::optional<RectI> work_area_from_list(const RectI& monitor,
                                         std::span<const unsigned long> quads);

// Fills each monitor's work area, read from the display as above.
void fill_work_areas(Display* d, const Atoms& atoms, std::vector<Monitor>& monitors);

}  // namespace bw::platform::x11
