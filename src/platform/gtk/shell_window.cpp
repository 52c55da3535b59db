/*
 * Builds one GTK window around a web view and carries traffic both ways: page messages go to the
 * message hook, whose answer is returned as the reply, while GTK and WebKit signals become
 * WindowEvents passed through fire(). Callers set positions and sizes in logical units; the ones
 * reported back are multiplied by the scale factor into physical pixels. Destruction has two
 * routes: when GTK destroys the window, on_destroy reports it and may end in this object's
 * deletion, whereas the destructor takes down a live window without reporting anything.
 */
#include "platform/gtk/shell_window.h"

#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/page_channel.h"

namespace bw::platform::gtk {

namespace {

// Scripts go into the top frame only, so embedded frames get none of them, and only into pages
// whose address matches `patterns`, a null-terminated list. They run before the page's own
// scripts.
void add_script(WebKitUserContentManager* content, const std::string& source,
                const char* const* patterns) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, patterns, nullptr);
  // The content manager takes its own reference, so ours is dropped right after.
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

int to_int(double logical) { return static_cast<int>(std::lround(logical)); }

// Negative values become 0 instead of wrapping round to a huge unsigned number; 150.5 rounds to
// 151.
uint32_t to_u32(double physical) {
  return physical <= 0 ? 0u : static_cast<uint32_t>(std::lround(physical));
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  // Reached for a reason the switch does not list, such as one added by a later WebKit.
  return "ended";
}

}  // namespace

ShellWindow::ShellWindow(const WindowOptions& options, WebKitWebContext* context,
                         const std::string& url, const char* const* app_uri_patterns, Hooks hooks)
    : options_(options), hooks_(std::move(hooks)), click_through_(options.click_through) {
  // Bridge first, so the window's own start script can already use it.
  content_ = freedesktop::adopt(webkit_user_content_manager_new());
  add_script(content_.get(), channel::script(), app_uri_patterns);
  if (!options_.init_script.empty())
    add_script(content_.get(), options_.init_script, app_uri_patterns);
  // The signal's detail must equal the name registered below. The handler is connected before the
  // registration, so no message can arrive without someone to answer it.
  g_signal_connect(
      content_.get(),
      (std::string("script-message-with-reply-received::") + channel::kChannel).c_str(),
      G_CALLBACK(&ShellWindow::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content_.get(), channel::kChannel, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !options_.autoplay);
  // The view's own default policy lets only silent media start by itself, whatever the
  // settings say: a window whose sounds come without a click says so here too.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", options_.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr);
  // The context, content manager and policies can be given to a web view only while it is being
  // constructed, hence g_object_new with properties and no setters afterwards.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content_.get(), "settings", settings,
                                       "website-policies", policies, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);

  // An overlay is a popup to GTK: override-redirect, so the window manager never frames,
  // places, focuses or lists it.
  window_ = freedesktop::retain(
      gtk_window_new(options_.overlay ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL));
  GtkWindow* win = GTK_WINDOW(window_.get());
  gtk_window_set_title(win, options_.title.c_str());
  gtk_window_set_decorated(win, options_.decorations);
  gtk_window_set_keep_above(win, options_.always_on_top);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  // Both are needed: the first refuses keyboard focus altogether, the second keeps the window from
  // taking it as it appears.
  if (!options_.focus_on_show) {
    gtk_window_set_accept_focus(win, FALSE);
    gtk_window_set_focus_on_map(win, FALSE);
  }
  if (options_.sticky) gtk_window_stick(win);

  // A size that rounds to 0, such as 0.4, becomes 1, since GTK does not take an empty window size.
  int width = std::max(1, to_int(options_.size.width));
  int height = std::max(1, to_int(options_.size.height));
  if (!options_.resizable) fix_size(width, height);
  gtk_window_set_default_size(win, width, height);
  if (options_.position)
    gtk_window_move(win, to_int(options_.position->x), to_int(options_.position->y));

  // The visual has to be chosen before the window is realized further down. Without an RGBA visual
  // the window keeps its default one and has no alpha channel to show through.
  if (options_.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_.get());
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(window_.get(), rgba);
    gtk_widget_set_app_paintable(window_.get(), TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
    g_signal_connect(window_.get(), "draw", G_CALLBACK(&ShellWindow::on_draw), this);
  }

  // The container takes over the view's floating reference, so the view goes away with the window
  // and view_ has to be cleared then.
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_));
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(&ShellWindow::on_configure), this);
  g_signal_connect(window_.get(), "focus-in-event", G_CALLBACK(&ShellWindow::on_focus_in), this);
  g_signal_connect(window_.get(), "focus-out-event", G_CALLBACK(&ShellWindow::on_focus_out), this);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(&ShellWindow::on_destroy), this);
  g_signal_connect(window_.get(), "map-event", G_CALLBACK(&ShellWindow::on_map), this);
  // Connected before the web view's own handlers, which run last and take the event.
  g_signal_connect(view_, "button-press-event", G_CALLBACK(&ShellWindow::on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(&ShellWindow::on_button), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(&ShellWindow::on_web_process_terminated), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&ShellWindow::on_load_changed), this);
  // The app's pages make their own menus; the web view's (Reload, Back...) has no place here.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);

  // The input shape must be in place before the window is first mapped, or the first clicks
  // land on it.
  gtk_widget_show(GTK_WIDGET(view_));
  // Creates the GDK window without mapping it. The shadow hint is skipped when there is none, and
  // KeepAbove requires a realized window.
  gtk_widget_realize(window_.get());
  if (click_through_) set_click_through(true);
  if (!options_.shadow) apply_shadow();
  if (options_.overlay)
    keep_above_ = std::make_unique<KeepAbove>(window_.get(), options_.over_full_screen);

  // Starts only after the handlers are connected, so the first page's load events and messages are
  // seen.
  webkit_web_view_load_uri(view_, url.c_str());
  if (options_.visible) gtk_widget_show(window_.get());
}

ShellWindow::~ShellWindow() {
  // Goes first because it holds a pointer to the window that is destroyed below.
  keep_above_.reset();
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  webkit_user_content_manager_unregister_script_message_handler(content_.get(), channel::kChannel);
  if (!destroyed_) {
    // With on_destroy disconnected as well, destroying the window here calls neither the event
    // handler nor the destroyed hook. After on_destroy has run, destroyed_ is set and this whole
    // block is skipped.
    g_signal_handlers_disconnect_by_data(window_.get(), this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_.get());
  }
}

void ShellWindow::apply_shadow() {
  // Compositors read this hint to leave the window without a drop shadow.
  GdkWindow* gdk = gtk_widget_get_window(window_.get());
  if (!gdk) return;
  // GDK expects format 32 data as C longs, so a 32-bit integer here would be read past its end on
  // 64-bit Linux.
  long none = 0;
  gdk_property_change(gdk, gdk_atom_intern_static_string("_COMPTON_SHADOW"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(&none), 1);
}

void ShellWindow::show() { gtk_widget_show(window_.get()); }

void ShellWindow::hide() { gtk_widget_hide(window_.get()); }

// Presenting also shows the window if it is hidden, besides raising it and asking for focus.
void ShellWindow::focus() { gtk_window_present(GTK_WINDOW(window_.get())); }

bool ShellWindow::visible() const { return gtk_widget_get_visible(window_.get()); }

// Takes the same path as the title bar's close button: a delete-event is sent, and the window is
// destroyed unless a handler refuses. destroy() skips that question.
void ShellWindow::close() { gtk_window_close(GTK_WINDOW(window_.get())); }

void ShellWindow::destroy() {
  // on_destroy runs inside this call and its hook may delete this object, so no member may be
  // touched afterwards.
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void ShellWindow::set_position(PointD logical) {
  gtk_window_move(GTK_WINDOW(window_.get()), to_int(logical.x), to_int(logical.y));
}

void ShellWindow::set_size(SizeD logical) {
  int width = std::max(1, to_int(logical.width));
  int height = std::max(1, to_int(logical.height));
  // The new limits must come before the resize. A window fixed at 300 x 200 and asked for 400 x
  // 300 would otherwise be held to its old maximum.
  if (!options_.resizable) fix_size(width, height);
  gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
  options_.size = logical;
}

void ShellWindow::fix_size(int width, int height) {
  // Equal minimum and maximum sizes tell the window manager the user may not resize the
  // window, while the program still can (GTK's own non-resizable mode loses some resizes).
  GdkGeometry geometry{};
  geometry.min_width = geometry.max_width = width;
  geometry.min_height = geometry.max_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, &geometry,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// This is a request to the window manager. It has no hold over an overlay, which is kept on top by
// keep_above_ instead.
void ShellWindow::set_always_on_top(bool on) {
  gtk_window_set_keep_above(GTK_WINDOW(window_.get()), on);
  options_.always_on_top = on;
}

void ShellWindow::set_click_through(bool on) {
  click_through_ = on;
  // GTK keeps the shape and applies it again whenever the window is realized.
  if (on) {
    // An empty region accepts no pointer input anywhere, so clicks fall to whatever lies below. A
    // null region is the opposite: it removes the shape and the whole window takes input again.
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_.get(), empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(window_.get(), nullptr);
  }
  // Sent now, so a click that follows already meets the new shape.
  gdk_display_flush(gtk_widget_get_display(window_.get()));
}

// The value is stored in any case, but it takes effect only for an overlay, as other windows have
// no keep_above_.
void ShellWindow::set_over_full_screen(bool on) {
  options_.over_full_screen = on;
  if (keep_above_) keep_above_->set_over_full_screen(on);
}

void ShellWindow::eval(const std::string& script) {
  // view_ is null once the window has been destroyed; scripts sent after that are dropped.
  if (!view_) return;
  // No callback is given, so the script's result and any error it throws are discarded.
  webkit_web_view_evaluate_javascript(view_, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

double ShellWindow::scale() const { return gtk_widget_get_scale_factor(window_.get()); }

// The position includes the window manager's frame. At scale 2, a frame at logical (100, 50) is
// reported as (200, 100). Before the window is realized, GTK's own idea of the position is used.
PointI ShellWindow::outer_position() const {
  double s = scale();
  if (GdkWindow* gdk = gtk_widget_get_window(window_.get())) {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    return {std::llround(r.x * s), std::llround(r.y * s)};
  }
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(window_.get()), &x, &y);
  return {std::llround(x * s), std::llround(y * s)};
}

// The origin is that of the client area on the screen, so under a title bar its y is larger than
// the one from outer_position().
PointI ShellWindow::inner_position() const {
  double s = scale();
  int x = 0, y = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(window_.get()))
    gdk_window_get_origin(gdk, &x, &y);
  else
    gtk_window_get_position(GTK_WINDOW(window_.get()), &x, &y);
  return {std::llround(x * s), std::llround(y * s)};
}

SizeU ShellWindow::outer_size() const {
  double s = scale();
  if (GdkWindow* gdk = gtk_widget_get_window(window_.get())) {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    return {to_u32(r.width * s), to_u32(r.height * s)};
  }
  // An unrealized window has no frame to measure yet, so both sizes are the same.
  return inner_size();
}

SizeU ShellWindow::inner_size() const {
  double s = scale();
  int w = 0, h = 0;
  if (GdkWindow* gdk = gtk_widget_get_window(window_.get())) {
    w = gdk_window_get_width(gdk);
    h = gdk_window_get_height(gdk);
  } else {
    gtk_window_get_size(GTK_WINDOW(window_.get()), &w, &h);
  }
  return {to_u32(w * s), to_u32(h * s)};
}

// Called from GTK's C callbacks, through which a C++ exception must not unwind, so whatever a
// handler throws is logged and ends here.
void ShellWindow::fire(const WindowEvent& event) {
  if (!handler_) return;
  WindowEventHandler handler = handler_;  // it may replace itself
  try {
    handler(event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "window event handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "window event handler failed\n");
  }
}

// Each path ends in exactly one reply, failures included, so the page's promise is settled within
// this call. TRUE tells WebKit that the message has been handled.
gboolean ShellWindow::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  std::string answer;
  try {
    if (!jsc_value_is_string(value)) {
      answer = channel::reply_error(channel::kInvalidMessage);
    } else {
      freedesktop::GPtr<char> text(jsc_value_to_string(value));
      answer =
          text ? w->hooks_.message(*w, text.get()) : channel::reply_error(channel::kInvalidMessage);
    }
  } catch (const std::exception& e) {
    answer = channel::reply_error(std::string("command failed: ") + e.what());
  } catch (...) {
    answer = channel::reply_error("command failed");
  }
  auto result =
      freedesktop::adopt(jsc_value_new_string(jsc_value_get_context(value), answer.c_str()));
  webkit_script_message_reply_return_value(reply, result.get());
  return TRUE;
}

// GTK sends this for moves and resizes alike, sometimes with nothing changed, so each value is
// compared with the last one reported. The position is that of the frame, while the size is the
// client area's: 400 x 300 at scale 2 gives 800 x 600.
gboolean ShellWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  PointI position = w->outer_position();
  double s = w->scale();
  SizeU size{to_u32(event->width * s), to_u32(event->height * s)};
  if (w->last_position_ != position) {
    w->last_position_ = position;
    w->fire({WindowEventKind::Moved, position, {}});
  }
  if (w->last_size_ != size) {
    w->last_size_ = size;
    w->fire({WindowEventKind::Resized, {}, size});
  }
  return FALSE;
}

gboolean ShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  // A reparenting window manager copies the input shape to its frame only when the shape
  // changes after it took the window; set it once more now that the frame exists, or the
  // frame keeps catching the clicks the window lets through.
  auto* w = static_cast<ShellWindow*>(self);
  if (w->click_through_) w->set_click_through(true);
  // Checks made while the window was hidden returned early, so its place in the stack is settled
  // now.
  if (w->keep_above_) w->keep_above_->check();
  return FALSE;
}

gboolean ShellWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // GDK reports a double click as two ordinary presses plus an extra event of another type. That
  // extra one matches neither branch, so two clicks give two presses.
  if (event->type == GDK_BUTTON_PRESS) {
    // Before the web view hands the press to the page.
    WindowEvent press{WindowEventKind::ButtonPress, {}, {}};
    press.button = event->button;
    w->fire(press);
  } else if (event->type == GDK_BUTTON_RELEASE) {
    // The web view's handler ends the release's emission, so the event follows once it ran.
    struct Later {
      std::weak_ptr<int> alive;
      ShellWindow* window;
      uint32_t button;
    };
    // High priority puts this ahead of further input events, which are dispatched at default
    // priority. The source is not removed with the window, so `alive` tells whether the pointer is
    // still good, and the destroy notify frees the data.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* later = static_cast<Later*>(data);
          if (!later->alive.expired()) {
            WindowEvent release{WindowEventKind::ButtonRelease, {}, {}};
            release.button = later->button;
            later->window->fire(release);
          }
          return G_SOURCE_REMOVE;
        },
        new Later{w->alive_, w, event->button},
        [](gpointer data) { delete static_cast<Later*>(data); });
  }
  // FALSE lets the event go on to the web view, so the page gets its click as well.
  return FALSE;
}

gboolean ShellWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->fire({WindowEventKind::Focused, {}, {}});
  return FALSE;
}

gboolean ShellWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<ShellWindow*>(self)->fire({WindowEventKind::Unfocused, {}, {}});
  return FALSE;
}

gboolean ShellWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer) {
  // Nothing of the window itself shows through the page's transparent parts.
  cairo_save(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  // With the default operator, painting a fully transparent colour would change nothing; SOURCE
  // overwrites the pixels with it. FALSE then lets GTK draw the web view on top.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  // GTK may emit destroy more than once for a widget; only the first is reported.
  if (w->destroyed_) return;
  w->destroyed_ = true;
  w->keep_above_.reset();
  g_signal_handlers_disconnect_by_data(w->window_.get(), w);
  if (w->view_) g_signal_handlers_disconnect_by_data(w->view_, w);
  // Cleared before the event is fired, so a handler that calls eval() does nothing instead of
  // reaching a dying view.
  w->view_ = nullptr;
  w->fire({WindowEventKind::Destroyed, {}, {}});
  // The hook and the label are copied to locals because the members would vanish in mid-call if
  // the hook deletes this object.
  auto destroyed = w->hooks_.destroyed;
  std::string label = w->label();
  if (destroyed) destroyed(label);  // may delete w
}

void ShellWindow::on_web_process_terminated(WebKitWebView*,
                                            WebKitWebProcessTerminationReason reason,
                                            gpointer self) {
  auto* w = static_cast<ShellWindow*>(self);
  std::fprintf(stderr, "web process of window %s %s\n", w->label().c_str(),
               termination_text(reason));
  // The page's listeners died with its process. The window itself stays open, and what to do next
  // is left to the event handler.
  w->listening_.clear();
  w->fire({WindowEventKind::WebProcessGone, {}, {}});
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // At commit the new document replaces the old one, whose listeners are gone. Clearing when the
  // load starts would be too early, as the old page is still running then.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<ShellWindow*>(self)->listening_.clear();
}

}  // namespace bw::platform::gtk
