/*
 * Gives each monitor a work area from one of three sources, chosen in fill_work_areas: the
 * desktop-wide rectangle for a lone monitor, a per-screen list if there is one, or the struts of
 * the client windows. The reading helpers talk to the X server, while strut_from,
 * work_area_from_struts and work_area_from_list are pure and work on plain numbers. Rectangles are
 * in root pixels, and a source that gives nothing usable leaves the monitor's whole frame.
 */
#include "platform/x11/x11_work_areas.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>

namespace bw::platform::x11 {

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

RectI intersect(const RectI& a, const RectI& b) {
  const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int64_t x1 = std::min(a.x + a.width, b.x + b.width);
  const int64_t y1 = std::min(a.y + a.height, b.y + b.height);
  // Rectangles that merely touch share no pixel and give an empty result, so callers can test the
  // width or area.
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

int64_t area(const RectI& r) { return r.width * r.height; }

// Whether the span [start, end] (inclusive) meets [from, from + length).
bool meets(int64_t start, int64_t end, int64_t from, int64_t length) {
  // The first span includes its end and the second does not. For a monitor from 1920 with length
  // 1920, the span 0 to 1919 misses and 0 to 1920 meets. A reversed span meets nothing.
  return start <= end && start < from + length && end >= from;
}

// Whether `edge` lies strictly inside (from, from + length).
bool inside(int64_t edge, int64_t from, int64_t length) {
  // An edge at the near side would reserve nothing here and one at the far side would take the
  // whole monitor, so neither counts.
  return edge > from && edge < from + length;
}

// The current desktop's per-screen work areas, when the window manager publishes them.
std::optional<std::vector<unsigned long>> per_screen_list(Display* d, const Atoms& atoms) {
  const Window root = DefaultRootWindow(d);
  const unsigned long desktop =
      get_long(d, root, atoms.net_current_desktop, XA_CARDINAL).value_or(0);
  const std::string name = "_GTK_WORKAREAS_D" + std::to_string(desktop);
  // True asks only for an existing atom; None means that nobody has used this name, so there is no
  // list to read.
  const Atom list = XInternAtom(d, name.c_str(), True);
  if (list == None) return std::nullopt;
  auto quads = get_longs(d, root, list, XA_CARDINAL);
  if (!quads || quads->size() < 4) return std::nullopt;
  return quads;
}

// The struts of the managed windows on the current desktop (or on all of them).
std::vector<Strut> read_struts(Display* d, const Atoms& atoms, const RectI& root_rect) {
  const Window root = DefaultRootWindow(d);
  const Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", False);
  const Atom partial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
  const Atom plain = XInternAtom(d, "_NET_WM_STRUT", False);
  const auto current = get_long(d, root, atoms.net_current_desktop, XA_CARDINAL);
  std::vector<Strut> out;
  const auto clients = get_longs(d, root, client_list, XA_WINDOW);
  if (!clients) return out;
  for (unsigned long id : *clients) {
    const Window w = static_cast<Window>(id);
    const auto desktop = get_long(d, w, atoms.net_wm_desktop, XA_CARDINAL);
    if (current && desktop && *desktop != kAllDesktops && *desktop != *current) continue;
    auto values = get_longs(d, w, partial, XA_CARDINAL);
    // A partial strut that is missing or shorter than 12 values gives way to the plain one.
    if (!values || values->size() < 12) values = get_longs(d, w, plain, XA_CARDINAL);
    if (!values) continue;
    // strut_from accepts exactly 12 or 4 values, so longer lists are trimmed: 14 become 12, 6
    // become 4. Three values stay as they are and are refused there.
    if (values->size() > 12) values->resize(12);
    if (values->size() > 4 && values->size() < 12) values->resize(4);
    if (auto strut = strut_from(*values, root_rect)) out.push_back(*strut);
  }
  return out;
}

// The single work area for the whole desktop, when the window manager publishes one.
std::optional<RectI> desktop_work_area(Display* d, const Atoms& atoms) {
  const Window root = DefaultRootWindow(d);
  auto areas = get_longs(d, root, atoms.net_workarea, XA_CARDINAL);
  if (!areas || areas->size() < 4) return std::nullopt;
  size_t current = get_long(d, root, atoms.net_current_desktop, XA_CARDINAL).value_or(0);
  // Guards the index below. With 8 values and current desktop 2, 12 exceeds 8, so the first
  // desktop's rectangle is used.
  if ((current + 1) * 4 > areas->size()) current = 0;
  const auto* a = areas->data() + current * 4;
  return RectI{static_cast<long>(a[0]), static_cast<long>(a[1]), static_cast<int64_t>(a[2]),
               static_cast<int64_t>(a[3])};
}

}  // namespace

std::optional<Strut> strut_from(std::span<const unsigned long> values, const RectI& root) {
  // Going through long keeps the sign of negative values.
  auto v = [&](size_t i) { return static_cast<int64_t>(static_cast<long>(values[i])); };
  Strut s;
  if (values.size() == 12) {
    s = {v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)};
  } else if (values.size() == 4) {
    // Spans include their last pixel, hence the minus 1: a root 1080 high ends at 1079.
    const int64_t last_y = root.y + root.height - 1, last_x = root.x + root.width - 1;
    s = {v(0), v(1), v(2), v(3), root.y, last_y, root.y, last_y, root.x, last_x, root.x, last_x};
  } else {
    return std::nullopt;
  }
  return s;
}

// Moves each side inwards to the furthest edge reserved, so overlapping struts do not add up. Take
// two monitors 1920 wide side by side and a 50-pixel panel at the left of the second: its left
// strut is 1970. That edge lies outside the first monitor and is ignored there, and the second
// gets x0 = 1970.
RectI work_area_from_struts(const RectI& m, const RectI& root, std::span<const Strut> struts) {
  int64_t x0 = m.x, y0 = m.y, x1 = m.x + m.width, y1 = m.y + m.height;
  for (const auto& s : struts) {
    if (s.left > 0 && meets(s.left_start_y, s.left_end_y, m.y, m.height)) {
      const int64_t edge = root.x + s.left;
      if (inside(edge, m.x, m.width)) x0 = std::max(x0, edge);
    }
    if (s.right > 0 && meets(s.right_start_y, s.right_end_y, m.y, m.height)) {
      // Struts are measured from the root's edge, not the monitor's, so the right and bottom ones
      // are subtracted from the far side of the root.
      const int64_t edge = root.x + root.width - s.right;
      if (inside(edge, m.x, m.width)) x1 = std::min(x1, edge);
    }
    if (s.top > 0 && meets(s.top_start_x, s.top_end_x, m.x, m.width)) {
      const int64_t edge = root.y + s.top;
      if (inside(edge, m.y, m.height)) y0 = std::max(y0, edge);
    }
    if (s.bottom > 0 && meets(s.bottom_start_x, s.bottom_end_x, m.x, m.width)) {
      const int64_t edge = root.y + root.height - s.bottom;
      if (inside(edge, m.y, m.height)) y1 = std::min(y1, edge);
    }
  }
  // Struts that leave nothing (two panels across each other) are not believed.
  if (x1 <= x0 || y1 <= y0) return m;
  return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<RectI> work_area_from_list(const RectI& monitor,
                                         std::span<const unsigned long> quads) {
  std::optional<RectI> best;
  // Stops before an incomplete group of four at the end.
  for (size_t i = 0; i + 4 <= quads.size(); i += 4) {
    const RectI r{static_cast<long>(quads[i]), static_cast<long>(quads[i + 1]),
                  static_cast<int64_t>(quads[i + 2]), static_cast<int64_t>(quads[i + 3])};
    const RectI cut = intersect(monitor, r);
    // Strictly greater, so of two equal overlaps the earlier rectangle wins.
    if (area(cut) > 0 && (!best || area(cut) > area(*best))) best = cut;
  }
  return best;
}

void fill_work_areas(Display* d, const Atoms& atoms, std::vector<Monitor>& monitors) {
  const RectI root{0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
  if (monitors.size() == 1) {
    Monitor& m = monitors.front();
    const auto area = desktop_work_area(d, atoms);
    const RectI cut = area ? intersect(m.frame, *area) : RectI{};
    // An empty cut means that the published rectangle misses the monitor, and the full frame is
    // used.
    m.work_area = area && cut.width > 0 ? cut : m.frame;
    return;
  }
  if (auto quads = per_screen_list(d, atoms)) {
    for (auto& m : monitors) m.work_area = work_area_from_list(m.frame, *quads).value_or(m.frame);
    return;
  }
  // Read once for all the monitors, since each client costs several round trips.
  const auto struts = read_struts(d, atoms, root);
  for (auto& m : monitors) m.work_area = work_area_from_struts(m.frame, root, struts);
}

}  // namespace bw::platform::x11
