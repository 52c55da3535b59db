/*
 * Runs the application's windows, tray and page messages on one GTK main loop. Calls that need an
 * answer go through call_on_main() and wait; calls without one are posted and quietly do nothing
 * if their window has gone by the time they run. Page messages come in through a window's hook,
 * pass through the page channel with the access list, and may lead to a command, a close or an
 * event delivered to listening windows. Closing the last window or calling exit() leads to
 * request_exit(), where the handler may refuse, and then to quit(), which ends run().
 */
#include "platform/gtk/gtk_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>

#include "platform/freedesktop/glib_ptr.h"
#include "platform/gtk/app_scheme.h"
#include "platform/gtk/main_queue.h"
#include "platform/gtk/shell_window.h"
#include "platform/gtk/tray.h"
#include "platform/page_channel.h"

namespace bw::platform::gtk {

namespace {

// The failure text handed to call_on_main() as the answer to give when the task could not be run.
constexpr const char* kLoopGone = "the event loop has ended";

std::string no_window(const std::string& label) { return "window not found: " + label; }

// Reads GTK's settings in two steps: the explicit dark preference decides if it is set, otherwise
// the theme's name does. The name is lowered first, so both "Adwaita-dark" and "Example-Dark"
// count as dark. No settings or no name means light.
bool prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &name,
               nullptr);
  // g_object_get() hands out a copy of the string, which has to be freed on each of the returns
  // below.
  freedesktop::GPtr<char> owned(name);
  if (prefer) return true;
  if (!name) return false;
  freedesktop::GPtr<char> lower(g_ascii_strdown(name, -1));
  return g_str_has_suffix(lower.get(), "-dark");
}

class GtkShell final : public Shell {
 public:
  explicit GtkShell(const GtkShellOptions& options);
  ~GtkShell() override;

  int run(std::function<Status()> setup) override;
  void exit(int code) override;
  void set_exit_request_handler(ExitRequestHandler handler) override;
  bool on_main_thread() const override { return queue_.on_main_thread(); }
  bool post(Task task) override { return queue_.post(std::move(task)); }
  bool run_and_wait(Task task) override { return queue_.run_and_wait(std::move(task)); }

  void set_asset_provider(std::shared_ptr<AssetProvider> provider) override;
  void set_command_handler(CommandHandler handler) override;
  void set_access_list(AccessList list) override;

  Status build_window(const WindowOptions& options) override;
  bool has_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  Status show(const std::string& label) override;
  Status hide(const std::string& label) override;
  Status focus(const std::string& label) override;
  std::expected<bool, std::string> is_visible(const std::string& label) override;
  Status close(const std::string& label) override;
  void destroy(const std::string& label) override;
  Status set_position(const std::string& label, PointD logical) override;
  Status set_size(const std::string& label, SizeD logical) override;
  Status set_always_on_top(const std::string& label, bool on) override;
  std::expected<PointI, std::string> outer_position(const std::string& label) override;
  std::expected<PointI, std::string> inner_position(const std::string& label) override;
  std::expected<SizeU, std::string> outer_size(const std::string& label) override;
  std::expected<SizeU, std::string> inner_size(const std::string& label) override;
  std::expected<double, std::string> scale_factor(const std::string& label) override;
  std::expected<std::string, std::string> theme(const std::string& label) override;
  void set_pages_dark(bool dark) override;
  void set_click_through(const std::string& label, bool on) override;
  void set_over_full_screen(const std::string& label, bool on) override;
  void set_content_protected(const std::string& label, bool on) override;
  void eval(const std::string& label, const std::string& script) override;
  void on_window_event(const std::string& label, WindowEventHandler handler) override;
  void emit(const std::string& event, const Json& payload) override;

  Status create_tray(const TrayOptions& options, MenuHandler handler) override;
  Status set_tray_icon(const RgbaImage& icon) override;
  Status set_menu_item_text(const std::string& id, const std::string& text) override;
  Status set_tray_menu(const std::vector<MenuItem>& menu) override;
  void set_accessory_policy() override;

 private:
  // The pointer belongs to windows_ and is good only until the window is erased; look it up again
  // in each task instead of keeping it.
  ShellWindow* find(const std::string& label);
  // Runs `fn` with the window on the main thread and answers its result, or the failure text.
  template <typename R, typename F>
  std::expected<R, std::string> with_window(const std::string& label, F fn);
  Status with_tray(const std::function<Status(Tray&)>& fn);

  std::string handle_message(ShellWindow& window, std::string_view text);
  void deliver(const std::string& event, const Json& payload);
  void window_gone(const std::string& label);
  void request_exit(std::optional<int> code);
  void quit(int code);

  GtkShellOptions options_;
  MainQueue queue_;
  // Declared before context_ and therefore destroyed after it, because the context holds a bare
  // pointer to this member.
  AppScheme scheme_;
  std::string app_pattern_;
  // A null-terminated list for the windows; its first entry points into app_pattern_, so that
  // string must not change once the constructor has set it.
  const char* app_patterns_[2] = {nullptr, nullptr};
  freedesktop::GPtr<WebKitWebContext> context_;
  // Keyed by label, which makes labels unique and puts window_labels() in sorted order.
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
  std::unique_ptr<Tray> tray_;
  ExitRequestHandler exit_handler_;
  CommandHandler commands_;
  AccessList access_;
  GMainLoop* loop_ = nullptr;
  bool ran_ = false;
  // Set only by the destructor, so that a window going away then does not post an exit request.
  bool shutting_down_ = false;
  // Empty while running; once set it marks the shell as ending, and the first code stays.
  std::optional<int> exit_code_;
};

GtkShell::GtkShell(const GtkShellOptions& options)
    : options_(options),
      scheme_(options.scheme, [this](WebKitWebView* view) -> const ResponseHook* {
        // Compares views one by one. The answer points into the window's own options, so it is
        // good only while that window exists; a view that belongs to no listed window gets no
        // hook.
        for (const auto& [_, w] : windows_)
          if (w->web_view() == view) return &w->options().response_hook;
        return nullptr;
      }) {
  app_pattern_ = scheme_.url_for("*");
  app_patterns_[0] = app_pattern_.c_str();

  WebKitWebsiteDataManager* data;
  if (options_.data_dir.empty()) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string base = options_.data_dir.string();
    std::string cache = (options_.data_dir / "cache").string();
    // Mode 0700 gives only the user access to the stored page data; it applies to directories
    // created here, not to ones that already exist.
    g_mkdir_with_parents(base.c_str(), 0700);
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                           "base-cache-directory", cache.c_str(), nullptr);
  }
  context_ = freedesktop::adopt(webkit_web_context_new_with_website_data_manager(data));
  // The context holds its own reference to the data manager, so the one from creation is dropped.
  g_object_unref(data);
  // Every page is local: a memory cache would only hold a second copy.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  scheme_.register_on(context_.get());
}

// The order matters: the flag is raised and the queue closed before the windows go, so
// window_gone() cannot start an exit while the shell is being taken apart. The loop is released
// last, and only if run() ever made one.
GtkShell::~GtkShell() {
  shutting_down_ = true;
  queue_.close();
  windows_.clear();
  tray_.reset();
  if (loop_) g_main_loop_unref(loop_);
}

// ---- the loop -------------------------------------------------------------------------

int GtkShell::run(std::function<Status()> setup) {
  // The loop can be run once, from the main thread only; any other call answers 1 without touching
  // anything.
  if (!on_main_thread() || ran_) return 1;
  ran_ = true;
  loop_ = g_main_loop_new(nullptr, FALSE);
  struct Setup {
    GtkShell* shell;
    std::function<Status()> fn;
  };
  // Ahead of anything posted before the loop started.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        // The source's release function deletes this object after the callback, so it is not freed
        // here.
        auto* s = static_cast<Setup*>(data);
        Status status;
        // GLib calls this from C code, so an exception is turned into a failed status. A null
        // setup function counts as success.
        try {
          status = s->fn ? s->fn() : Status{};
        } catch (const std::exception& e) {
          status = std::unexpected(std::string(e.what()));
        } catch (...) {
          status = std::unexpected(std::string("unknown error"));
        }
        if (!status) {
          std::fprintf(stderr, "error while running setup: %s\n", status.error().c_str());
          // A failed setup ends the program with code 1 directly, without asking the exit request
          // handler.
          s->shell->quit(1);
        }
        // Removes the source, so setup runs once.
        return G_SOURCE_REMOVE;
      },
      new Setup{this, std::move(setup)}, [](gpointer data) { delete static_cast<Setup*>(data); });
  // A code recorded earlier means quit() had no loop to stop; entering the loop now would ignore
  // that request.
  if (!exit_code_) g_main_loop_run(loop_);
  // No loop is left to run further tasks, so the queue stops here and not only in the destructor.
  queue_.close();
  // The program leaves through a fast exit that runs no destructors: the tray's icon folder
  // goes now.
  tray_.reset();
  return exit_code_.value_or(0);
}

// The first code wins: quit(1) after a failed setup is not replaced by a later quit(0). The code
// is stored before the loop is stopped, since run() reads it afterwards.
void GtkShell::quit(int code) {
  if (exit_code_) return;
  exit_code_ = code;
  if (loop_) g_main_loop_quit(loop_);
}

void GtkShell::request_exit(std::optional<int> code) {
  if (exit_code_) return;  // already ending
  // A copy is called, so a handler that replaces itself during the call does not destroy the
  // function that is running.
  ExitRequestHandler handler = exit_handler_;
  bool prevented = false;
  if (handler) {
    try {
      // The handler sees no code when the last window has closed, and the given code when exit()
      // was called. If it throws, prevented stays false and the exit goes ahead.
      prevented = handler(code);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "exit request handler failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "exit request handler failed\n");
    }
  }
  if (!prevented) quit(code.value_or(0));
}

void GtkShell::exit(int code) {
  // Posted, so the caller returns before the handler is asked and before any code is set; a
  // refusal is not reported back.
  queue_.post([this, code] { request_exit(code); });
}

void GtkShell::set_exit_request_handler(ExitRequestHandler handler) {
  // The handler is swapped on the main thread, where request_exit() reads it, so no lock is
  // needed. The capture by reference relies on this call waiting for the task; the setters below
  // work the same way.
  queue_.run_and_wait([&] { exit_handler_ = std::move(handler); });
}

void GtkShell::set_asset_provider(std::shared_ptr<AssetProvider> provider) {
  queue_.run_and_wait([&] { scheme_.set_provider(std::move(provider)); });
}

void GtkShell::set_command_handler(CommandHandler handler) {
  queue_.run_and_wait([&] { commands_ = std::move(handler); });
}

void GtkShell::set_access_list(AccessList list) {
  queue_.run_and_wait([&] { access_ = std::move(list); });
}

// ---- windows --------------------------------------------------------------------------

ShellWindow* GtkShell::find(const std::string& label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

template <typename R, typename F>
std::expected<R, std::string> GtkShell::with_window(const std::string& label, F fn) {
  using Result = std::expected<R, std::string>;
  // Looking up and using the window happen in one task, so the window cannot be removed between
  // the two. Because the call waits, fn may capture its caller's arguments by reference.
  return call_on_main<Result>(
      *this,
      [&]() -> Result {
        ShellWindow* w = find(label);
        if (!w) return std::unexpected(no_window(label));
        // A void result has no value to pass on, so an empty expected stands for success.
        if constexpr (std::is_void_v<R>) {
          fn(*w);
          return {};
        } else {
          return fn(*w);
        }
      },
      Result(std::unexpect, kLoopGone));
}

Status GtkShell::build_window(const WindowOptions& options) {
  return call_on_main<Status>(
      *this,
      [&]() -> Status {
        if (options.label.empty()) return std::unexpected("a window needs a label");
        // Checked in the same task that inserts, so two threads asking for one label cannot both
        // succeed.
        if (windows_.contains(options.label))
          return std::unexpected("a window with the label `" + options.label + "` already exists");
        // Both hooks capture this shell, so the windows have to go before it does; the destructor
        // clears them explicitly.
        ShellWindow::Hooks hooks{
            [this](ShellWindow& w, std::string_view text) { return handle_message(w, text); },
            [this](const std::string& label) { window_gone(label); }};
        // The window is constructed before the map entry is made, so a constructor that throws
        // leaves no empty entry behind for find() to return.
        windows_[options.label] = std::make_unique<ShellWindow>(
            options, context_.get(), scheme_.url_for(options.url), app_patterns_, std::move(hooks));
        return {};
      },
      Status(std::unexpect, kLoopGone));
}

bool GtkShell::has_window(const std::string& label) {
  return call_on_main<bool>(
      *this, [&] { return windows_.contains(label); }, false);
}

std::vector<std::string> GtkShell::window_labels() {
  using Labels = std::vector<std::string>;
  return call_on_main<Labels>(
      *this,
      [&] {
        Labels out;
        for (const auto& [label, _] : windows_) out.push_back(label);
        return out;
      },
      Labels{});
}

Status GtkShell::show(const std::string& label) {
  return with_window<void>(label, [](ShellWindow& w) { w.show(); });
}

Status GtkShell::hide(const std::string& label) {
  return with_window<void>(label, [](ShellWindow& w) { w.hide(); });
}

Status GtkShell::focus(const std::string& label) {
  return with_window<void>(label, [](ShellWindow& w) { w.focus(); });
}

std::expected<bool, std::string> GtkShell::is_visible(const std::string& label) {
  return with_window<bool>(label, [](ShellWindow& w) { return w.visible(); });
}

Status GtkShell::close(const std::string& label) {
  return with_window<void>(label, [](ShellWindow& w) { w.close(); });
}

void GtkShell::destroy(const std::string& label) {
  // The label is copied, since the caller's string may be gone when the task runs. The window is
  // looked up then too, so a label that no longer exists is ignored.
  queue_.post([this, label] {
    if (ShellWindow* w = find(label)) w->destroy();
  });
}

Status GtkShell::set_position(const std::string& label, PointD logical) {
  return with_window<void>(label, [&](ShellWindow& w) { w.set_position(logical); });
}

Status GtkShell::set_size(const std::string& label, SizeD logical) {
  return with_window<void>(label, [&](ShellWindow& w) { w.set_size(logical); });
}

Status GtkShell::set_always_on_top(const std::string& label, bool on) {
  return with_window<void>(label, [&](ShellWindow& w) { w.set_always_on_top(on); });
}

std::expected<PointI, std::string> GtkShell::outer_position(const std::string& label) {
  return with_window<PointI>(label, [](ShellWindow& w) { return w.outer_position(); });
}

std::expected<PointI, std::string> GtkShell::inner_position(const std::string& label) {
  return with_window<PointI>(label, [](ShellWindow& w) { return w.inner_position(); });
}

std::expected<SizeU, std::string> GtkShell::outer_size(const std::string& label) {
  return with_window<SizeU>(label, [](ShellWindow& w) { return w.outer_size(); });
}

std::expected<SizeU, std::string> GtkShell::inner_size(const std::string& label) {
  return with_window<SizeU>(label, [](ShellWindow& w) { return w.inner_size(); });
}

std::expected<double, std::string> GtkShell::scale_factor(const std::string& label) {
  return with_window<double>(label, [](ShellWindow& w) { return w.scale(); });
}

std::expected<std::string, std::string> GtkShell::theme(const std::string& label) {
  // The answer is the same for every window; the label only decides whether the call fails for an
  // unknown window.
  return with_window<std::string>(
      label, [](ShellWindow&) { return std::string(prefers_dark() ? "dark" : "light"); });
}

void GtkShell::set_pages_dark(bool dark) {
  // WebKit answers a page's prefers-color-scheme from GTK's settings: the application's
  // dark-theme preference is what our reading of the desktop sets.
  queue_.post([dark] {
    if (GtkSettings* settings = gtk_settings_get_default())
      g_object_set(settings, "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
  });
}

void GtkShell::set_click_through(const std::string& label, bool on) {
  queue_.post([this, label, on] {
    if (ShellWindow* w = find(label)) w->set_click_through(on);
  });
}

void GtkShell::set_over_full_screen(const std::string& label, bool on) {
  queue_.post([this, label, on] {
    if (ShellWindow* w = find(label)) w->set_over_full_screen(on);
  });
}

void GtkShell::set_content_protected(const std::string&, bool) {
  // X11 has no way to keep a window out of screen captures.
}

void GtkShell::eval(const std::string& label, const std::string& script) {
  // The script is copied along with the label because this returns without waiting; a page that
  // fails to run it is not reported to the caller.
  queue_.post([this, label, script] {
    if (ShellWindow* w = find(label)) w->eval(script);
  });
}

void GtkShell::on_window_event(const std::string& label, WindowEventHandler handler) {
  if (ShellWindow* w = find(label)) w->set_event_handler(std::move(handler));
}

void GtkShell::window_gone(const std::string& label) {
  // Erasing destroys the window object, so nothing after this may use it.
  windows_.erase(label);
  if (shutting_down_ || !windows_.empty()) return;
  // Outside the widget's destruction; a window built meanwhile cancels the request.
  queue_.post([this] {
    // Checked again when the task runs: closing the only window and building another before then
    // leaves one window, and the program goes on.
    if (windows_.empty()) request_exit(std::nullopt);
  });
}

// ---- the page channel -----------------------------------------------------------------

std::string GtkShell::handle_message(ShellWindow& window, std::string_view text) {
  // The label is the window's own; nothing in the message names it. A page that navigated
  // away from the app is no longer the app's page.
  const channel::Caller caller{
      .label = window.label(),
      .app_page = scheme_.is_app_uri(webkit_web_view_get_uri(window.web_view())),
      .listening = &window.listening()};
  // Commands, the access list and the caller's identity all come from the shell's side. An event
  // sent by a page is delivered within this call, without being posted, because the message
  // already arrives on the main thread.
  return channel::handle_message(
      text, access_, caller,
      {.command = commands_,
       .deliver = [this](const std::string& event,
                         const Json& payload) { deliver(event, payload); },
       .close = [&window] { window.close(); }});
}

void GtkShell::deliver(const std::string& event, const Json& payload) {
  // The script is built once and shared by all listening windows. The sender is not skipped: a
  // page listening for its own event receives it as well.
  std::string script = channel::delivery_script(event, payload);
  for (const auto& [_, w] : windows_)
    if (w->listening().contains(event)) w->eval(script);
}

void GtkShell::emit(const std::string& event, const Json& payload) {
  // An invalid name is dropped without an error, before anything is posted. The payload is then
  // copied into the task, so the caller may change its own at once.
  if (!channel::valid_event_name(event)) return;
  queue_.post([this, event, payload] { deliver(event, payload); });
}

// ---- tray -----------------------------------------------------------------------------

Status GtkShell::with_tray(const std::function<Status(Tray&)>& fn) {
  // Whether a tray exists is checked on the main thread, in the same task that uses it, so
  // create_tray() cannot replace it halfway through a change.
  return call_on_main<Status>(
      *this,
      [&]() -> Status {
        if (!tray_) return std::unexpected("no tray icon");
        return fn(*tray_);
      },
      Status(std::unexpect, kLoopGone));
}

Status GtkShell::create_tray(const TrayOptions& options, MenuHandler handler) {
  return call_on_main<Status>(
      *this,
      [&]() -> Status {
        // The new tray is made before the old one is let go, so a failure leaves the present tray
        // and its menu in place. On success both exist for a moment, until the assignment below
        // destroys the old one.
        auto tray = Tray::create(options_.app_id, options, std::move(handler));
        if (!tray) return std::unexpected(tray.error());
        tray_ = std::move(*tray);
        return {};
      },
      Status(std::unexpect, kLoopGone));
}

Status GtkShell::set_tray_icon(const RgbaImage& icon) {
  return with_tray([&](Tray& t) { return t.set_icon(icon); });
}

Status GtkShell::set_menu_item_text(const std::string& id, const std::string& text) {
  return with_tray([&](Tray& t) { return t.set_item_text(id, text); });
}

Status GtkShell::set_tray_menu(const std::vector<MenuItem>& menu) {
  return with_tray([&](Tray& t) { return t.set_menu(menu); });
}

void GtkShell::set_accessory_policy() {
  // Every window is built skipping the taskbar and pager; nothing else to do on X11.
}

}  // namespace

std::unique_ptr<Shell> make_gtk_shell(const GtkShellOptions& options) {
  // Has to come before GTK is initialised, which is when the backend is chosen. Under a Wayland
  // session this means running through its X11 support.
  gdk_set_allowed_backends("x11");
  // A program name that is already set is kept. It is set before GTK starts because GDK derives
  // the windows' class from it.
  if (!options.app_id.empty() && !g_get_prgname()) g_set_prgname(options.app_id.c_str());
  // Fails when no display can be opened; unlike gtk_init() it returns instead of ending the
  // process, so the caller gets null and can report it.
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;
  return std::make_unique<GtkShell>(options);
}

}  // namespace bw::platform::gtk
