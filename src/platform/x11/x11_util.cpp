/*
 * Opens X connections that survive X errors, and reads window properties into owned C++ values.
 * open_display installs one process-wide error handler and records the new connection in g_owned;
 * the handler swallows errors from recorded connections and passes others to the handler that was
 * there before. DisplayCloser closes a connection and takes it off that table. The property
 * readers turn a failed or mismatched read into nullopt, which is how callers notice a window that
 * has gone.
 */
#include "platform/x11/x11_util.h"

#include <X11/Xatom.h>

#include <array>
#include <atomic>
#include <mutex>

namespace bw::platform::x11 {

namespace {

// Our own connections, so the error handler can tell their errors from GTK's.
constexpr size_t kMaxOwned = 16;
// A null slot is free. The slots are atomic, so the error handler can scan them without taking a
// lock.
std::array<std::atomic<Display*>, kMaxOwned> g_owned{};
XErrorHandler g_previous = nullptr;

// Returning 0 drops the error; without this handler Xlib's default one would end the process.
int on_x_error(Display* d, XErrorEvent* e) {
  for (const auto& slot : g_owned)
    if (slot.load() == d) return 0;
  return g_previous ? g_previous(d, e) : 0;
}

// A second installation would store on_x_error as its own predecessor, and forwarding an error
// would then recurse without end.
void install_error_handler() {
  static std::once_flag once;
  std::call_once(once, [] { g_previous = XSetErrorHandler(on_x_error); });
}

void remember(Display* d) {
  for (auto& slot : g_owned) {
    // A failed exchange overwrites the expected value with the slot's content, so it is set to
    // null afresh for each slot. With all 16 slots taken the connection goes unrecorded and its
    // errors reach g_previous.
    Display* empty = nullptr;
    if (slot.compare_exchange_strong(empty, d)) return;
  }
}

void forget(Display* d) {
  for (auto& slot : g_owned) {
    Display* mine = d;
    if (slot.compare_exchange_strong(mine, nullptr)) return;
  }
}

}  // namespace

void DisplayCloser::operator()(Display* d) const {
  if (!d) return;
  // Closing can still deliver errors for outstanding requests, so the connection stays recorded
  // until XCloseDisplay returns. forget only compares the pointer and does not use the connection.
  XCloseDisplay(d);
  forget(d);
}

DisplayPtr open_display() {
  XInitThreads();
  install_error_handler();
  Display* d = XOpenDisplay(nullptr);
  if (d) remember(d);
  return DisplayPtr(d);
}

void XFreeDeleter::operator()(void* p) const {
  if (p) XFree(p);
}

// Interns the names in one round trip. names and out are parallel arrays: entry i of one belongs
// to entry i of the other, so a new atom goes into both at the same position.
Atoms::Atoms(Display* d) {
  const char* names[] = {"_NET_CLIENT_LIST_STACKING",
                         "_NET_CURRENT_DESKTOP",
                         "_NET_WORKAREA",
                         "_NET_ACTIVE_WINDOW",
                         "_NET_WM_DESKTOP",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_HIDDEN",
                         "_NET_WM_STATE_FULLSCREEN",
                         "_NET_WM_STATE_ABOVE",
                         "_NET_WM_STATE_BELOW",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_FRAME_EXTENTS",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_OPACITY",
                         "WM_CLASS",
                         "UTF8_STRING",
                         "_NET_WM_WINDOW_TYPE_DESKTOP",
                         "_NET_WM_WINDOW_TYPE_DOCK",
                         "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                         "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
                         "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                         "_NET_WM_WINDOW_TYPE_TOOLTIP",
                         "_NET_WM_WINDOW_TYPE_COMBO",
                         "_NET_WM_WINDOW_TYPE_DND",
                         "_NET_WM_WINDOW_TYPE_MENU",
                         "RESOURCE_MANAGER"};
  // The count comes from names. One pointer too many in out does not compile, but one too few
  // leaves a null that the loop below would write through.
  constexpr int n = sizeof names / sizeof names[0];
  Atom a[n] = {};
  XInternAtoms(d, const_cast<char**>(names), n, False, a);
  Atom* out[n] = {&net_client_list_stacking,
                  &net_current_desktop,
                  &net_workarea,
                  &net_active_window,
                  &net_wm_desktop,
                  &net_wm_state,
                  &net_wm_state_hidden,
                  &net_wm_state_fullscreen,
                  &net_wm_state_above,
                  &net_wm_state_below,
                  &net_wm_window_type,
                  &net_frame_extents,
                  &net_wm_pid,
                  &net_wm_window_opacity,
                  &wm_class,
                  &utf8_string,
                  &type_desktop,
                  &type_dock,
                  &type_notification,
                  &type_dropdown_menu,
                  &type_popup_menu,
                  &type_tooltip,
                  &type_combo,
                  &type_dnd,
                  &type_menu,
                  &resource_manager};
  for (int i = 0; i < n; ++i) *out[i] = a[i];
}

std::optional<std::vector<unsigned long>> get_longs(Display* d, Window w, Atom property,
                                                    Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  // The length is counted in 32-bit units, so one read returns at most 4 MiB of property data.
  const int rc = XGetWindowProperty(d, w, property, 0, 1L << 20, False, type, &actual, &format,
                                    &count, &after, &raw);
  // Takes ownership before the checks, so the buffer is freed on the failing returns as well.
  XPtr<unsigned char> data(raw);
  // A property of another type still returns Success, with its real type in actual and no data; an
  // absent one gives None.
  if (rc != Success || actual != type || format != 32 || !raw) return std::nullopt;
  const auto* longs = reinterpret_cast<const unsigned long*>(raw);
  // For format 32, count is the number of items, not bytes, so it serves directly as the end of
  // the range.
  return std::vector<unsigned long>(longs, longs + count);
}

std::optional<unsigned long> get_long(Display* d, Window w, Atom property, Atom type) {
  auto v = get_longs(d, w, property, type);
  // A property can exist with no items, and front() on an empty vector is undefined.
  if (!v || v->empty()) return std::nullopt;
  return v->front();
}

std::optional<std::string> get_bytes(Display* d, Window w, Atom property) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* raw = nullptr;
  const int rc = XGetWindowProperty(d, w, property, 0, 1L << 20, False, AnyPropertyType, &actual,
                                    &format, &count, &after, &raw);
  XPtr<unsigned char> data(raw);
  if (rc != Success || actual == None || format != 8 || !raw) return std::nullopt;
  // Built from the byte count, so embedded NULs survive; WM_CLASS needs them to separate its two
  // parts.
  return std::string(reinterpret_cast<const char*>(raw), count);
}

}  // namespace bw::platform::x11
