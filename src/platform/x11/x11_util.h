// Small Xlib helpers: owned connections, interned atoms and property reads.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bw::platform::x11 {

struct DisplayCloser {
  void operator()(Display* d) const;
};
// A connection of our own. X errors on it are ignored (a window may vanish between two
// requests); each request's status tells whether it worked.
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens $DISPLAY; nullptr when it cannot be opened.
DisplayPtr open_display();

struct XFreeDeleter {
  void operator()(void* p) const;
};
template <class T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// The atoms the desktop reads, interned once per connection.
struct Atoms {
  Atom net_client_list_stacking, net_current_desktop, net_workarea, net_active_window;
  Atom net_wm_desktop, net_wm_state, net_wm_state_hidden, net_wm_state_fullscreen;
  Atom net_wm_state_above, net_wm_state_below, net_wm_window_type, net_frame_extents;
  Atom net_wm_pid, net_wm_window_opacity, wm_class, utf8_string;
  Atom type_desktop, type_dock, type_notification, type_dropdown_menu, type_popup_menu;
  Atom type_tooltip, type_combo, type_dnd, type_menu;
  Atom resource_manager;

  explicit Atoms(Display* d);
};

// A format-32 property as numbers (CARDINAL, WINDOW, ATOM: Xlib hands them out as longs).
// nullopt when the window has no such property of that type.
std::optional<std::vector<unsigned long>> get_longs(Display* d, Window w, Atom property, Atom type);
std::optional<unsigned long> get_long(Display* d, Window w, Atom property, Atom type);

// A format-8 property's bytes (any type); nullopt when absent.
std::optional<std::string> get_bytes(Display* d, Window w, Atom property);

}  // namespace bw::platform::x11
