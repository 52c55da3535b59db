#include "platform/x11/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace bw::platform::x11 {

namespace {

std::optional<double> xft_dpi(Display* d, const Atoms& atoms) {
  auto db = get_bytes(d, DefaultRootWindow(d), atoms.resource_manager);
  if (!db) return std::nullopt;
  std::istringstream in(*db);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Xft.dpi:", 0) != 0) continue;
    char* end = nullptr;
    const double v = std::strtod(line.c_str() + 8, &end);
    if (end != line.c_str() + 8 && std::isfinite(v) && v > 0) return v;
  }
  return std::nullopt;
}

RectI intersect(const RectI& a, const RectI& b) {
  const int64_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int64_t x1 = std::min(a.x + a.width, b.x + b.width);
  const int64_t y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return a;  // no overlap: the work area is not known for it
  return {x0, y0, x1 - x0, y1 - y0};
}

// The current desktop's work area, when the window manager publishes one.
std::optional<RectI> work_area(Display* d, const Atoms& atoms) {
  const Window root = DefaultRootWindow(d);
  auto areas = get_longs(d, root, atoms.net_workarea, XA_CARDINAL);
  if (!areas || areas->size() < 4) return std::nullopt;
  size_t current = get_long(d, root, atoms.net_current_desktop, XA_CARDINAL).value_or(0);
  if ((current + 1) * 4 > areas->size()) current = 0;
  const auto* a = areas->data() + current * 4;
  return RectI{static_cast<long>(a[0]), static_cast<long>(a[1]), static_cast<int64_t>(a[2]),
               static_cast<int64_t>(a[3])};
}

}  // namespace

double desktop_scale(Display* d, const Atoms& atoms) {
  if (const char* env = std::getenv("GDK_SCALE"); env && *env) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    if (*end == '\0' && v >= 1 && v <= 16) return static_cast<double>(v);
  }
  if (auto dpi = xft_dpi(d, atoms)) return std::max(1.0, std::round(*dpi / 96.0));
  return 1.0;
}

std::vector<Monitor> read_monitors(Display* d, const Atoms& atoms, double scale) {
  const Window root = DefaultRootWindow(d);
  std::vector<Monitor> out;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
      (major > 1 || (major == 1 && minor >= 5))) {
    int n = 0;
    XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &n);
    for (int i = 0; i < n && info; ++i) {
      Monitor m;
      if (char* name = XGetAtomName(d, info[i].name)) {
        m.name = name;
        XFree(name);
      }
      m.frame = {info[i].x, info[i].y, info[i].width, info[i].height};
      m.primary = info[i].primary != 0;
      out.push_back(std::move(m));
    }
    if (info) XRRFreeMonitors(info);
  }
  if (out.empty()) {
    Monitor m;
    m.name = "screen";
    m.frame = {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    m.primary = true;
    out.push_back(std::move(m));
  }
  // Without a primary output the first monitor serves as the primary one.
  if (std::none_of(out.begin(), out.end(), [](const Monitor& m) { return m.primary; }))
    out.front().primary = true;
  const auto area = work_area(d, atoms);
  for (auto& m : out) {
    m.scale = scale;
    m.work_area = area ? intersect(m.frame, *area) : m.frame;
  }
  return out;
}

}  // namespace bw::platform::x11
