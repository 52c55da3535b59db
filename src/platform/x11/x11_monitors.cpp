/*
 * Derives one scale for the whole desktop and builds the monitor list. read_monitors takes the
 * monitors from XRandR, replaces an empty result with the default screen, makes sure one monitor
 * is primary and stamps them with the caller's scale. Work areas come last, because
 * fill_work_areas reads the finished frames and chooses its method by how many there are.
 */
#include "platform/x11/x11_monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/x11/x11_work_areas.h"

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
    // strtod starts just past the 8 characters of "Xft.dpi:" and skips the blanks there; a line
    // without a usable number is passed over and the search goes on.
    const double v = std::strtod(line.c_str() + 8, &end);
    if (end != line.c_str() + 8 && std::isfinite(v) && v > 0) return v;
  }
  return std::nullopt;
}

}  // namespace

double desktop_scale(Display* d, const Atoms& atoms) {
  if (const char* env = std::getenv("GDK_SCALE"); env && *env) {
    char* end = nullptr;
    const long v = std::strtol(env, &end, 10);
    // "2x" or "1.5" leaves text behind the number, so it is dropped and Xft.dpi decides.
    if (*end == '\0' && v >= 1 && v <= 16) return static_cast<double>(v);
  }
  // 144 dpi gives 1.5, which rounds to 2; 120 gives 1.25, so 1; 72 gives 0.75, raised to 1.
  if (auto dpi = xft_dpi(d, atoms)) return std::max(1.0, std::round(*dpi / 96.0));
  return 1.0;
}

std::vector<Monitor> read_monitors(Display* d, const Atoms& atoms, double scale) {
  const Window root = DefaultRootWindow(d);
  std::vector<Monitor> out;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5 on the server.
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
  for (auto& m : out) m.scale = scale;
  fill_work_areas(d, atoms, out);
  return out;
}

}  // namespace bw::platform::x11
