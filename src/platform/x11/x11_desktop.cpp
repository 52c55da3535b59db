/*
 * Answers desktop questions over one X connection, with key presses and the portal's colour scheme
 * left to helper objects. Methods that touch the connection take mu_ first, then pass the display
 * to the functions that read monitors, windows and selections. Change notices run the other way:
 * GTK's theme signal and color_scheme_ both reach dark_changed, which calls the callback stored
 * under dark_mu_. The constructor measures idle time before starting the key watch, since that
 * value seeds it.
 */
#include "platform/x11/x11_desktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>
#include <gtk/gtk.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/freedesktop/color_scheme.h"
#include "platform/freedesktop/power_source.h"
#include "platform/x11/dark_mode.h"
#include "platform/x11/x11_key_watch.h"
#include "platform/x11/x11_monitors.h"
#include "platform/x11/x11_util.h"
#include "platform/x11/x11_windows.h"
#include "platform/x11/x11_workspace_watch.h"

namespace bw::platform::x11 {

namespace {

class X11Desktop final : public Desktop {
 public:
  explicit X11Desktop(DisplayPtr display) : display_(std::move(display)), atoms_(display_.get()) {
    Display* d = display_.get();
    int event = 0, error = 0;
    if (XScreenSaverQueryExtension(d, &event, &error)) saver_info_.reset(XScreenSaverAllocInfo());
    const auto idle = idle_seconds();
    // An unknown idle time counts as 0, as though a key had just been pressed. The result may be
    // null, which seconds_since_key checks.
    key_watch_ = KeyWatch::start(idle.value_or(0));
  }

  std::expected<std::vector<Monitor>, std::string> monitors() override {
    std::lock_guard lock(mu_);
    Display* d = display_.get();
    return read_monitors(d, atoms_, desktop_scale(d, atoms_));
  }

  std::expected<std::optional<Monitor>, std::string> primary_monitor() override {
    // monitors() takes mu_ itself, and std::mutex is not recursive, so this method must not hold
    // the lock.
    auto all = monitors();
    if (!all) return std::unexpected(all.error());
    for (auto& m : *all)
      if (m.primary) return std::optional<Monitor>(std::move(m));
    return std::optional<Monitor>();
  }

  std::expected<PointD, std::string> pointer() override {
    std::lock_guard lock(mu_);
    auto p = query_pointer();
    if (!p) return std::unexpected("the pointer is on another screen");
    return PointD{static_cast<double>(p->x), static_cast<double>(p->y)};
  }

  MouseButtons buttons() override {
    std::lock_guard lock(mu_);
    auto p = query_pointer();
    if (!p) return {};
    return {(p->mask & Button1Mask) != 0, (p->mask & Button3Mask) != 0};
  }

  std::optional<double> seconds_since_input() override {
    std::lock_guard lock(mu_);
    return idle_seconds();
  }

  std::optional<double> seconds_since_key() override {
    // No mu_ here: KeyWatch has its own connection and keeps its time in an atomic.
    if (!key_watch_) return std::nullopt;
    return key_watch_->seconds_since_key();
  }

  std::vector<WindowInfo> windows() override {
    std::lock_guard lock(mu_);
    Display* d = display_.get();
    return list_windows(d, atoms_, desktop_scale(d, atoms_));
  }

  int64_t frontmost_app_pid() override {
    std::lock_guard lock(mu_);
    return active_window_pid(display_.get(), atoms_);
  }

  bool activate_app(int64_t pid) override {
    // WindowInfo::pid defaults to 0, so a pid of 0 could otherwise match a window whose owner is
    // unset.
    if (pid <= 0) return false;
    std::lock_guard lock(mu_);
    Display* d = display_.get();
    // A scale of 1.0 will do because only pid, layer and number are read here. The list runs front
    // to back, so the first match is the frontmost one.
    for (const auto& w : list_windows(d, atoms_, 1.0)) {
      if (w.pid != pid || w.layer == layer::kDesktop || w.layer == layer::kDock) continue;
      activate_window(d, atoms_, static_cast<Window>(w.number));
      return true;
    }
    return false;
  }

  std::string power_source() override { return freedesktop::read_power_source(); }

  std::optional<bool> dark_mode() override {
    // A portal answer, dark or light, ends the search: the test is whether the optional holds a
    // value, not what it holds.
    if (auto portal = color_scheme_.prefers_dark()) return portal;
    std::optional<std::string> theme;
    {
      // mu_ covers just the X read; gtk_theme_is_dark may read a file and runs after the release.
      std::lock_guard lock(mu_);
      theme = xsettings_theme_name(display_.get());
    }
    return gtk_theme_is_dark(theme);
  }

  std::optional<bool> composited() override {
    std::lock_guard lock(mu_);
    // A compositing manager owns this selection for the screen it draws, as the EWMH has it.
    Display* d = display_.get();
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
    const Atom selection = XInternAtom(d, name.c_str(), False);
    if (selection == None) return std::nullopt;
    return XGetSelectionOwner(d, selection) != None;
  }

  void watch_dark_mode(std::function<void()> changed) override {
    {
      std::lock_guard lock(dark_mu_);
      // The first non-empty callback stays; later calls return before a second signal connection
      // is made.
      if (dark_watch_) return;
      dark_watch_ = std::move(changed);
    }
    // GTK follows the XSETTINGS manager's theme; the portal is followed by color_scheme_.
    if (GtkSettings* settings = gtk_settings_get_default())
      g_signal_connect(settings, "notify::gtk-theme-name",
                       G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                         static_cast<X11Desktop*>(self)->dark_changed();
                       }),
                       this);
  }

  void watch_workspace(std::function<void()> changed) override {
    // exchange lets a single caller in the process through, even when two race; later callbacks
    // are dropped.
    if (watch_installed_.exchange(true)) return;
    install_workspace_watch(std::move(changed));
  }

 private:
  struct PointerState {
    int x = 0, y = 0;
    unsigned int mask = 0;
  };

  // Caller holds mu_.
  std::optional<PointerState> query_pointer() {
    Display* d = display_.get();
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask))
      return std::nullopt;
    return PointerState{rx, ry, mask};
  }

  // Caller holds mu_ (or is the constructor).
  std::optional<double> idle_seconds() {
    if (!saver_info_) return std::nullopt;
    Display* d = display_.get();
    if (!XScreenSaverQueryInfo(d, DefaultRootWindow(d), saver_info_.get())) return std::nullopt;
    // XScreenSaver reports milliseconds: 1500 becomes 1.5.
    return static_cast<double>(saver_info_->idle) / 1000.0;
  }

  void dark_changed() {
    std::function<void()> watch;
    {
      std::lock_guard lock(dark_mu_);
      // Copied so that the callback runs with dark_mu_ released; one that calls watch_dark_mode
      // would otherwise deadlock. The copy is empty until a callback has been stored.
      watch = dark_watch_;
    }
    if (watch) watch();
  }

  std::mutex mu_;  // guards the connection and saver_info_
  DisplayPtr display_;
  Atoms atoms_;
  XPtr<XScreenSaverInfo> saver_info_;
  std::unique_ptr<KeyWatch> key_watch_;
  // Shared by every desktop object: the watch lives for the process.
  static inline std::atomic<bool> watch_installed_{false};
  std::mutex dark_mu_;
  std::function<void()> dark_watch_;
  // Last: its answers stop before anything they reach is torn down.
  freedesktop::ColorSchemeWatch color_scheme_{[this] { dark_changed(); }};
};

}  // namespace

std::unique_ptr<Desktop> make_x11_desktop() {
  DisplayPtr d = open_display();
  if (!d) return nullptr;
  return std::make_unique<X11Desktop>(std::move(d));
}

}  // namespace bw::platform::x11
