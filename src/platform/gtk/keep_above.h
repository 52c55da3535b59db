// Keeps a window the window manager does not manage (override-redirect) above the ones it
// does. Nothing else raises such a window: each time the stacking on the screen changes, the
// window is put back just above the topmost managed window (under a full-screen one unless
// allowed over it), below menus and tooltips that are unmanaged too.
#pragma once

#include <gtk/gtk.h>

namespace bw::platform::gtk {

class KeepAbove {
 public:
  // [main] `window` is realized and override-redirect; it outlives this object.
  KeepAbove(GtkWidget* window, bool over_full_screen);
  ~KeepAbove();
  KeepAbove(const KeepAbove&) = delete;
  KeepAbove& operator=(const KeepAbove&) = delete;

  // [main] Whether the window stays above a full-screen window too.
  void set_over_full_screen(bool on);
  // [main] Looks at the stacking now (the window was just mapped).
  void check();

 private:
  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer self);
  void schedule();

  GtkWidget* window_;
  GdkWindow* root_;
  bool over_full_screen_;
  guint idle_ = 0;
  guint later_ = 0;
  // Restacks in the current second: a window manager that answers each with a raise of its
  // own would otherwise keep both busy.
  gint64 second_start_ = 0;
  int restacks_ = 0;
};

}  // namespace bw::platform::gtk
