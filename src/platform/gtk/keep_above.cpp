/*
 * Turns X events on the root window into restacks of one window. The root filter picks out events
 * that can change the stacking and schedules an idle look; check() then reads the root's children,
 * asks keep_above_step whether the window is out of place and, if so, sends one restack request
 * relative to a sibling. Once a second's allowance is used up, a timer repeats the check later
 * instead. The filter, the idle source and the timer all carry a bare pointer to the object, so
 * none of them may outlive it.
 */
#include "platform/gtk/keep_above.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/stacking.h"

namespace bw::platform::gtk {

namespace {

constexpr int kMaxRestacksPerSecond = 10;
constexpr gint64 kSecond = G_USEC_PER_SEC;

// Answers an empty list when the property is absent, has another type or format, or the window is
// gone. The length argument counts 32-bit units, so at most the first 4096 items are read.
std::vector<unsigned long> window_list(Display* d, Window w, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && actual == type && format == 32) {
    // Xlib hands over format 32 items as C longs, 8 bytes apiece on 64-bit Linux, so they must not
    // be read as uint32_t.
    auto* longs = reinterpret_cast<unsigned long*>(data);
    out.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return out;
}

// The root's child holding `w` (a window manager's frame around its client), or None.
Window top_level_of(Display* d, Window root, Window w) {
  // Climbs one parent per turn. For a client directly inside a frame, the first query names the
  // frame and the second finds the root above it, so the frame is the answer.
  for (int depth = 0; depth < 16; ++depth) {
    Window r = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &r, &parent, &children, &n)) return None;
    if (children) XFree(children);
    if (parent == root) return w;
    if (parent == None) return None;
    w = parent;
  }
  return None;
}

// The top-level windows holding a full-screen client.
std::set<Window> full_screen_tops(Display* d, Window root) {
  const Atom clients = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
  const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
  const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  std::set<Window> out;
  for (unsigned long c : window_list(d, root, clients, XA_WINDOW)) {
    const auto states = window_list(d, c, state, XA_ATOM);
    if (std::find(states.begin(), states.end(), full) == states.end()) continue;
    if (Window top = top_level_of(d, root, c)) out.insert(top);
  }
  return out;
}

// The root's children bottom to top, read from the top down only as far as the decision
// needs: past `own` and the topmost window it has to cover.
std::vector<StackedWindow> read_stack(Display* d, Window root, Window own, bool over_full_screen) {
  Window r = None, parent = None, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, root, &r, &parent, &children, &n)) return {};
  // Left empty when full-screen windows are to be covered too: telling them apart no longer
  // matters, and the requests for each client are saved.
  const std::set<Window> full = over_full_screen ? std::set<Window>{} : full_screen_tops(d, root);
  std::vector<StackedWindow> top_down;
  bool seen_own = false;
  bool seen_cover = false;
  // With A, B, own, F from bottom to top, all but own managed and F full-screen, F does not count
  // as cover, own is found, B ends the loop and A is never queried. The result is B, own, F.
  for (unsigned int i = n; i-- > 0 && !(seen_own && seen_cover);) {
    const Window w = children[i];
    StackedWindow entry{w, false, false};
    if (w == own) {
      seen_own = true;
    } else {
      XWindowAttributes a;
      // Input-only, unmapped and override-redirect children stay in the list unmarked, so they
      // never count as a window to cover.
      if (XGetWindowAttributes(d, w, &a) && a.c_class == InputOutput && a.map_state == IsViewable &&
          !a.override_redirect) {
        entry.managed = true;
        entry.full_screen = full.contains(w);
        seen_cover = seen_cover || over_full_screen || !entry.full_screen;
      }
    }
    top_down.push_back(entry);
  }
  if (children) XFree(children);
  return {top_down.rbegin(), top_down.rend()};
}

}  // namespace

KeepAbove::KeepAbove(GtkWidget* window, bool over_full_screen)
    : window_(window),
      root_(gdk_screen_get_root_window(gtk_widget_get_screen(window))),
      over_full_screen_(over_full_screen) {
  // Restacks and maps of other top-level windows, and the window manager's stacking list.
  gdk_window_set_events(
      root_, static_cast<GdkEventMask>(gdk_window_get_events(root_) | GDK_SUBSTRUCTURE_MASK |
                                       GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root_, &KeepAbove::on_root_event, this);
}

KeepAbove::~KeepAbove() {
  gdk_window_remove_filter(root_, &KeepAbove::on_root_event, this);
  if (idle_) g_source_remove(idle_);
  if (later_) g_source_remove(later_);
}

void KeepAbove::set_over_full_screen(bool on) {
  if (on == over_full_screen_) return;
  over_full_screen_ = on;
  schedule();
}

GdkFilterReturn KeepAbove::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* k = static_cast<KeepAbove*>(self);
  const auto* e = static_cast<const XEvent*>(xevent);
  GdkWindow* gdk = gtk_widget_get_window(k->window_);
  const Window own = gdk ? GDK_WINDOW_XID(gdk) : None;
  switch (e->type) {
    case ConfigureNotify:
      // A restack made here comes back as a ConfigureNotify for this same window; reacting to it
      // would schedule another look after each one.
      if (e->xconfigure.window != own) k->schedule();
      break;
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
    case CirculateNotify:
      k->schedule();
      break;
    case PropertyNotify:
      if (e->xproperty.atom ==
          XInternAtom(e->xproperty.display, "_NET_CLIENT_LIST_STACKING", False))
        k->schedule();
      break;
    default:
      break;
  }
  return GDK_FILTER_CONTINUE;
}

void KeepAbove::schedule() {
  // A burst of events (a window raised and moved) is looked at once.
  if (idle_ || later_) return;
  idle_ = g_idle_add(
      [](gpointer self) -> gboolean {
        auto* k = static_cast<KeepAbove*>(self);
        k->idle_ = 0;
        k->check();
        return G_SOURCE_REMOVE;
      },
      this);
}

void KeepAbove::check() {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk || !gdk_window_is_visible(gdk)) return;
  GdkDisplay* display = gdk_window_get_display(gdk);
  Display* d = GDK_DISPLAY_XDISPLAY(display);
  const Window own = GDK_WINDOW_XID(gdk);

  // Windows come and go between two requests: their errors are not ours.
  gdk_x11_display_error_trap_push(display);
  const auto stack = read_stack(d, GDK_WINDOW_XID(root_), own, over_full_screen_);
  gdk_x11_display_error_trap_pop_ignored(display);
  const auto step = keep_above_step(stack, own, over_full_screen_);
  if (!step) return;

  const gint64 now = g_get_monotonic_time();
  if (now - second_start_ >= kSecond) {
    second_start_ = now;
    restacks_ = 0;
  }
  // Over the limit, nothing is sent now. If the second began at 5,000,000 us and it is 5,300,000
  // us, the wait is 700 + 1 ms; the extra one makes up for the division rounding down, so the
  // timer does not fire early.
  if (restacks_ >= kMaxRestacksPerSecond) {
    // Looked at again when the second is over.
    const guint wait_ms = static_cast<guint>((second_start_ + kSecond - now) / 1000) + 1;
    later_ = g_timeout_add(
        wait_ms,
        [](gpointer self) -> gboolean {
          auto* k = static_cast<KeepAbove*>(self);
          // Cleared before the check, which may start a new timer and store its id here; clearing
          // afterwards would lose that id.
          k->later_ = 0;
          k->check();
          return G_SOURCE_REMOVE;
        },
        this);
    return;
  }
  restacks_ += 1;

  XWindowChanges changes{};
  changes.sibling = static_cast<Window>(step->sibling);
  changes.stack_mode = step->mode == StackMode::Over ? Above : Below;
  gdk_x11_display_error_trap_push(display);
  // The sibling may have vanished or been reparented since the stack was read. The X error that
  // follows is swallowed by the trap, and the flush sends the request without waiting for an
  // answer.
  XConfigureWindow(d, own, CWSibling | CWStackMode, &changes);
  XFlush(d);
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace bw::platform::gtk
