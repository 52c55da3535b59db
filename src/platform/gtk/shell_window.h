// One window by label: a GtkWindow holding a WebKitWebView with its own user content manager,
// so every bridge message is known to come from this window's page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "platform/freedesktop/glib_ptr.h"
#include "platform/gtk/keep_above.h"
#include "platform/shell.h"

namespace bw::platform::gtk {

class ShellWindow {
 public:
  struct Hooks {
    // A bridge message from this window's page; answers the reply text.
    std::function<std::string(ShellWindow& window, std::string_view text)> message;
    // The window is gone; the owner drops it (this object may be deleted inside).
    std::function<void(const std::string& label)> destroyed;
  };

  // [main] Builds the window and starts loading `url`; shown unless options say hidden.
  ShellWindow(const WindowOptions& options, WebKitWebContext* context, const std::string& url,
              const char* const* app_uri_patterns, Hooks hooks);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  const std::string& label() const { return options_.label; }
  const WindowOptions& options() const { return options_; }
  WebKitWebView* web_view() const { return view_; }

  void show();
  void hide();
  void focus();
  bool visible() const;
  void close();
  // Destroys the window now; the destroyed hook follows.
  void destroy();
  void set_position(PointD logical);
  void set_size(SizeD logical);
  void set_always_on_top(bool on);
  void set_click_through(bool on);
  void set_over_full_screen(bool on);
  void eval(const std::string& script);

  PointI outer_position() const;
  PointI inner_position() const;
  SizeU outer_size() const;
  SizeU inner_size() const;
  double scale() const;

  void set_event_handler(WindowEventHandler handler) { handler_ = std::move(handler); }
  // App events this page listens for; forgotten when a new page loads.
  std::set<std::string>& listening() { return listening_; }

 private:
  void fire(const WindowEvent& event);
  void apply_shadow();
  void fix_size(int width, int height);

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  WindowOptions options_;
  Hooks hooks_;
  freedesktop::GPtr<WebKitUserContentManager> content_;
  freedesktop::GPtr<GtkWidget> window_;
  WebKitWebView* view_ = nullptr;  // owned by window_
  bool destroyed_ = false;
  bool click_through_ = false;
  std::unique_ptr<KeepAbove> keep_above_;  // overlays only
  WindowEventHandler handler_;
  std::optional<PointI> last_position_;
  std::optional<SizeU> last_size_;
  std::set<std::string> listening_;
  // Expires with the window; work scheduled for later checks it first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace bw::platform::gtk
