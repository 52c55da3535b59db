/*
 * Lists the windows a user can see, with owner, layer, opacity and bounds, and finds or activates
 * the active one. list_windows takes the stacking order from clients_bottom_to_top, walks it
 * backwards, drops windows that are not showing and fills one row for each that remains. The
 * server may destroy a window between two requests, so a failed query skips the window or leaves a
 * default value, and the listing goes on. Nothing is kept between calls.
 */
#include "platform/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

#include "util/utf8.h"

namespace bw::platform::x11 {

namespace {

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;
constexpr size_t kOwnerNameBytes = 128;  // names that do not fit are left empty

// The class part of WM_CLASS ("instance\0Class\0"): the application's name.
std::string owner_name(Display* d, const Atoms& atoms, Window w) {
  // With "term\0Terminal\0" the first NUL is at 4, the rest is "Terminal\0", and cutting at its
  // NUL leaves "Terminal".
  auto raw = get_bytes(d, w, atoms.wm_class);
  if (!raw) return {};
  const size_t split = raw->find('\0');
  if (split == std::string::npos) return {};
  std::string cls = raw->substr(split + 1);
  if (auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
  cls = util::utf8_or_latin1(cls);
  // The limit applies to the converted bytes: 127 pass, 128 give an empty name rather than a cut
  // one, which could end inside a character.
  return cls.size() < kOwnerNameBytes ? cls : std::string();
}

// The pid is whatever the client wrote in its property, or 0 if it wrote none, hence the range
// check. An unreadable link, such as that of a process which has ended, also gives an empty path.
std::string exe_path(int64_t pid) {
  if (pid < 1 || pid > INT32_MAX) return {};
  char buf[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  // readlink adds no terminator and cuts silently, so a completely filled buffer counts as a
  // failure; 4095 bytes is the longest path returned.
  if (n < 1 || static_cast<size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// Picks the layer by precedence: override-redirect, then the first recognised type in the window's
// own order, then the above and below states. A dock that is also marked above therefore stays
// kDock, and types not named here fall through to the states.
int64_t layer_of(const Atoms& atoms, const std::vector<unsigned long>& types,
                 const std::vector<unsigned long>& state, bool override_redirect) {
  if (override_redirect) return layer::kPopup;
  for (unsigned long t : types) {
    if (t == atoms.type_desktop) return layer::kDesktop;
    if (t == atoms.type_dock) return layer::kDock;
    if (t == atoms.type_notification) return layer::kNotification;
    if (t == atoms.type_dropdown_menu || t == atoms.type_popup_menu || t == atoms.type_tooltip ||
        t == atoms.type_combo || t == atoms.type_dnd || t == atoms.type_menu)
      return layer::kPopup;
  }
  auto has = [&](Atom a) { return std::find(state.begin(), state.end(), a) != state.end(); };
  if (has(atoms.net_wm_state_above)) return layer::kAbove;
  if (has(atoms.net_wm_state_below)) return layer::kBelow;
  return layer::kNormal;
}

// The root's child holding `w` (a window manager's frame around its client), or None.
Window top_level_of(Display* d, Window root, Window w) {
  // Climbs one parent per turn. For a client inside a frame, the first turn moves to the frame and
  // the second finds the root as parent and returns the frame. The limit of 16 bounds the number
  // of requests.
  for (int depth = 0; depth < 16; ++depth) {
    Window r = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    // Fails when the window has gone; the caller then finds no place for None and leaves the
    // client out.
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return None;
    if (children) XFree(children);
    if (parent == root) return w;
    if (parent == None) return None;
    w = parent;
  }
  return None;
}

// The managed windows bottom to top. Some window managers (xfwm4) publish only the client
// list, in mapping order: there the clients are put in their frames' order among the root's
// children, which is the stacking order.
std::optional<std::vector<unsigned long>> clients_bottom_to_top(Display* d, const Atoms& atoms,
                                                                Window root) {
  if (auto stacking = get_longs(d, root, atoms.net_client_list_stacking, XA_WINDOW))
    return stacking;
  auto clients = get_longs(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW);
  if (!clients) return std::nullopt;
  Window r = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &n)) return std::nullopt;
  // XQueryTree returns children bottom to top, so a higher index means nearer the front.
  std::map<Window, unsigned int> place;
  for (unsigned int i = 0; i < n; ++i) place[children[i]] = i;
  if (children) XFree(children);
  std::vector<std::pair<unsigned int, unsigned long>> ranked;
  for (unsigned long c : *clients) {
    const auto at = place.find(top_level_of(d, root, static_cast<Window>(c)));
    if (at != place.end()) ranked.emplace_back(at->second, c);
  }
  // Clients inside the same frame share an index, and the stable sort keeps them in client-list
  // order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<unsigned long> out;
  for (const auto& [_, c] : ranked) out.push_back(c);
  return out;
}

}  // namespace

std::vector<WindowInfo> list_windows(Display* d, const Atoms& atoms, double scale) {
  const Window root = DefaultRootWindow(d);
  std::vector<WindowInfo> out;
  auto stacking = clients_bottom_to_top(d, atoms, root);
  if (!stacking) return out;
  // The desktop filter below needs both numbers; if the root or the window does not state one, the
  // window is kept.
  const auto current = get_long(d, root, atoms.net_current_desktop, XA_CARDINAL);
  std::map<int64_t, std::string> paths;  // per pid, for this listing

  // Reversed, because the list runs bottom to top and callers get the front window first.
  for (auto it = stacking->rbegin(); it != stacking->rend(); ++it) {
    const Window w = *it;
    XWindowAttributes attrs;
    // IsViewable requires the window and its ancestors to be mapped, so a client inside an
    // unmapped frame is skipped too.
    if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) continue;
    const auto desktop = get_long(d, w, atoms.net_wm_desktop, XA_CARDINAL);
    if (desktop && current && *desktop != kAllDesktops && *desktop != *current) continue;
    const auto state =
        get_longs(d, w, atoms.net_wm_state, XA_ATOM).value_or(std::vector<unsigned long>{});
    auto has = [&](Atom a) { return std::find(state.begin(), state.end(), a) != state.end(); };
    if (has(atoms.net_wm_state_hidden)) continue;

    int x = 0, y = 0;
    Window child = None;
    // The position in attrs is relative to the parent, often a frame, so the client's origin is
    // translated to root coordinates instead.
    if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) continue;
    long left = 0, right = 0, top = 0, bottom = 0;
    // The property's order is left, right, top, bottom. Without it the extents stay 0 and the
    // bounds are those of the client area.
    if (auto ext = get_longs(d, w, atoms.net_frame_extents, XA_CARDINAL); ext && ext->size() >= 4) {
      left = static_cast<long>((*ext)[0]);
      right = static_cast<long>((*ext)[1]);
      top = static_cast<long>((*ext)[2]);
      bottom = static_cast<long>((*ext)[3]);
    }

    WindowInfo info;
    info.number = static_cast<int64_t>(w);
    info.pid = static_cast<int64_t>(get_long(d, w, atoms.net_wm_pid, XA_CARDINAL).value_or(0));
    info.layer = layer_of(
        atoms,
        get_longs(d, w, atoms.net_wm_window_type, XA_ATOM).value_or(std::vector<unsigned long>{}),
        state, attrs.override_redirect);
    // The mask keeps the 32 bits the property defines, whatever the width of a long; 0xFFFFFFFF
    // gives 1.0. Without the property, alpha keeps its default.
    if (auto opacity = get_long(d, w, atoms.net_wm_window_opacity, XA_CARDINAL))
      info.alpha = static_cast<double>(*opacity & 0xFFFFFFFFul) / 4294967295.0;
    info.owner_name = owner_name(d, atoms, w);
    // Empty paths are remembered as well, so a pid whose link cannot be read costs one attempt per
    // listing.
    if (auto found = paths.find(info.pid); found != paths.end()) {
      info.owner_path = found->second;
    } else {
      info.owner_path = paths[info.pid] = exe_path(info.pid);
    }
    // A client at (110, 130) of 800 by 600, with extents 10, 10, 30, 10 and scale 2, becomes x 50,
    // y 50, width 410, height 320.
    info.x = static_cast<double>(x - left) / scale;
    info.y = static_cast<double>(y - top) / scale;
    info.width = static_cast<double>(attrs.width + left + right) / scale;
    info.height = static_cast<double>(attrs.height + top + bottom) / scale;
    info.full_screen = has(atoms.net_wm_state_fullscreen);
    out.push_back(std::move(info));
  }
  return out;
}

int64_t active_window_pid(Display* d, const Atoms& atoms) {
  const auto active = get_long(d, DefaultRootWindow(d), atoms.net_active_window, XA_WINDOW);
  // The property may be present and hold None, which means that no window is active.
  if (!active || *active == None) return 0;
  return static_cast<int64_t>(get_long(d, *active, atoms.net_wm_pid, XA_CARDINAL).value_or(0));
}

void activate_window(Display* d, const Atoms& atoms, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = atoms.net_active_window;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // on the user's behalf, as a pager does
  e.xclient.data.l[1] = CurrentTime;
  e.xclient.data.l[2] = None;
  // The event goes to the root with these two masks so that the window manager receives it;
  // e.xclient.window names the target. The window manager may decline, and no result comes back.
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // No reply is awaited, so without the flush the event could sit in Xlib's buffer.
  XFlush(d);
}

}  // namespace bw::platform::x11
