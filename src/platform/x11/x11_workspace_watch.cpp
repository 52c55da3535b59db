/*
 * Turns property changes on the root window into callbacks on the GLib main loop.
 * install_workspace_watch opens a connection, records the current desktop and attaches the
 * connection's descriptor as a source; on_readable then drains the events and calls back when the
 * number differs from the last one seen.
 */
#include "platform/x11/x11_workspace_watch.h"

#include <X11/Xatom.h>
#include <glib-unix.h>
#include <glib.h>

#include <optional>

#include "platform/x11/x11_util.h"

namespace bw::platform::x11 {

namespace {

struct Watch {
  DisplayPtr display;
  Atom current_desktop = None;
  std::optional<unsigned long> last;
  std::function<void()> changed;
};

std::optional<unsigned long> read_current(const Watch& w) {
  return get_long(w.display.get(), DefaultRootWindow(w.display.get()), w.current_desktop,
                  XA_CARDINAL);
}

gboolean on_readable(gint, GIOCondition condition, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  // Removing the source runs its destroy notify, which deletes the Watch and closes its
  // connection.
  if (condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) return G_SOURCE_REMOVE;
  Display* d = w->display.get();
  // Reading the property may queue further notices; go round until none is left.
  for (;;) {
    bool touched = false;
    // Drains everything: events already in Xlib's queue no longer make the descriptor readable, so
    // leftovers would wait for the next traffic.
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == PropertyNotify && e.xproperty.atom == w->current_desktop) touched = true;
    }
    if (!touched) break;
    const auto now = read_current(*w);
    // The property can be rewritten with the same value, which is no change. The loop goes round
    // again because this read may have queued events.
    if (now == w->last) continue;
    w->last = now;
    try {
      w->changed();
    } catch (...) {
      // A watcher's failure must not unwind through the main loop.
    }
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool install_workspace_watch(std::function<void()> changed) {
  DisplayPtr d = open_display();
  if (!d) return false;
  auto* w = new Watch{std::move(d), None, std::nullopt, std::move(changed)};
  Display* dpy = w->display.get();
  w->current_desktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
  // Selected before the first read, so a change that follows the read still sends a notice.
  XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
  w->last = read_current(*w);
  XFlush(dpy);
  GSource* source = g_unix_fd_source_new(ConnectionNumber(dpy), G_IO_IN);
  // The source owns the Watch from here on and deletes it when destroyed.
  g_source_set_callback(source, G_SOURCE_FUNC(on_readable), w,
                        [](gpointer p) { delete static_cast<Watch*>(p); });
  g_source_attach(source, nullptr);
  // Drops only the local reference; the main context holds its own.
  g_source_unref(source);
  return true;
}

}  // namespace bw::platform::x11
