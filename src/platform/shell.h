// The web-view shell: the main-thread event loop, windows by label (each a web view), tasks
// posted to the main thread, app events to pages, the command channel with its per-window
// access list, the asset provider behind the app's URI scheme, the tray icon with its menu,
// and exit with a code.
//
// Thread tags on every operation:
//   [main]    main thread only
//   [blocks]  any thread; runs on the main thread and waits for its answer (inline when
//             already on the main thread)
//   [posted]  any thread; queued for the main thread, returns at once
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/types.h"
#include "util/fd.h"
#include "util/json.h"

namespace bw::platform {

using util::Json;
using Task = std::function<void()>;

// Result of an operation that may fail with a text.
using Status = std::expected<void, std::string>;

// ---- assets -----------------------------------------------------------------------------

// A stored file served as a stream: the backend never reads it whole on the main thread.
// `size` is the length the caller vouches for. With `open` set, the body is that file, already
// opened and checked by the caller, read from its start (so nothing put at `path` since can be
// served instead); otherwise the backend opens `path` when the page asks.
struct FileBody {
  std::string path;
  uint64_t size = 0;
  std::shared_ptr<const util::UniqueFd> open;
};

struct Asset {
  std::string mime_type;
  std::variant<std::string, FileBody> body;
  // Content-Security-Policy sent with the response; empty sends none.
  std::string csp;
};

// Serves the app's pages under the scheme "brindlewick://app/<key>"; keys begin with "/".
// Called on the main thread.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual std::optional<Asset> get(const std::string& key) = 0;
};

// Response headers as (name, value) pairs, in order.
using Headers = std::vector<std::pair<std::string, std::string>>;
// Runs on every response served to one window's web view and may change its headers.
using ResponseHook = std::function<void(const std::string& key, Headers& headers)>;

// ---- windows ----------------------------------------------------------------------------

struct WindowOptions {
  std::string label;
  std::string url;  // app page key without the leading "/", may carry a query
  std::string title;
  std::string init_script;         // runs in the top frame before the page's own scripts
  std::optional<PointD> position;  // logical points, desktop space
  SizeD size{800, 600};            // logical inner size
  bool transparent = false;        // window and web view
  bool decorations = true;
  bool shadow = true;
  bool resizable = true;
  bool always_on_top = false;
  bool visible = true;
  bool focus_on_show = true;
  bool accept_first_mouse = false;
  bool sticky = false;         // on every workspace
  bool click_through = false;  // set before the window is first mapped
  bool autoplay = false;       // media plays without a user gesture (a pet's calls)
  // Not managed by the window manager: never focused, in no task list or switcher, placed
  // exactly where asked, and kept above the managed windows by the shell itself.
  bool overlay = false;
  bool over_full_screen = false;  // an overlay stays above a full-screen window too
  ResponseHook response_hook;
};

enum class WindowEventKind {
  Moved,  // outer position changed
  Resized,
  Focused,
  Unfocused,
  Destroyed,
  WebProcessGone,  // the page's web process ended; the window can be rebuilt
  ButtonPress,     // a pointer button went down over the window (before the page sees it)
  ButtonRelease,   // a pointer button went up over the window (after the page saw it)
};

struct WindowEvent {
  WindowEventKind kind;
  PointI position;      // physical pixels, for Moved
  SizeU size;           // physical pixels, for Resized
  uint32_t button = 0;  // for ButtonPress and ButtonRelease: 1 left, 2 middle, 3 right
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

// ---- commands ---------------------------------------------------------------------------

// The shell's own operations a page may be granted, named like commands.
namespace shell_op {
inline constexpr const char* kListen = "shell:listen";
inline constexpr const char* kEmit = "shell:emit";
inline constexpr const char* kClose = "shell:close";
inline constexpr const char* kSetPosition = "shell:set_position";
inline constexpr const char* kSetSize = "shell:set_size";
inline constexpr const char* kSetAlwaysOnTop = "shell:set_always_on_top";
inline constexpr const char* kSetIgnoreCursorEvents = "shell:set_ignore_cursor_events";
inline constexpr const char* kWindowQuery = "shell:window_query";  // position, size, scale...
}  // namespace shell_op

// Which window label may call which command or shell operation. A call the list does not
// admit is refused by the shell before any handler runs.
struct AccessList {
  std::map<std::string, std::set<std::string>> allowed;  // label -> names
  bool admits(const std::string& label, const std::string& name) const {
    auto it = allowed.find(label);
    return it != allowed.end() && it->second.contains(name);
  }
};

// A command's answer: a JSON value, or a refusal text (the page's promise rejects with it).
using CommandResult = std::expected<Json, std::string>;
// [main] label comes from the web view the call arrived on, never from the page.
using CommandHandler = std::function<CommandResult(const std::string& label,
                                                   const std::string& name, const Json& args)>;

// Text of the shell's refusal of a call the access list does not admit.
std::string refusal_text(const std::string& label, const std::string& name);

// ---- menus and tray ---------------------------------------------------------------------

struct MenuItem {
  std::string id;  // empty for a separator or a submenu title
  std::string text;
  bool separator = false;
  std::vector<MenuItem> children;  // non-empty: a submenu titled `text`
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  RgbaImage icon;
  std::vector<MenuItem> menu;
};

using MenuHandler = std::function<void(const std::string& id)>;  // [main]

// ---- the shell --------------------------------------------------------------------------

// An exit request: with a code (an explicit exit) or without one (the last window closed).
// The run-event handler answers true to prevent it.
using ExitRequestHandler = std::function<bool(std::optional<int> code)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // [main] Runs the event loop: `setup` once when it is ready, then until exit(code).
  // Answers the exit code. A setup error is fatal: printed, exit code 1.
  virtual int run(std::function<Status()> setup) = 0;
  // [posted] Ends the loop with `code`, unless the exit-request handler prevents it.
  virtual void exit(int code) = 0;
  virtual void set_exit_request_handler(ExitRequestHandler handler) = 0;

  virtual bool on_main_thread() const = 0;
  // [posted] Tasks run in the order posted. False when the loop is gone.
  virtual bool post(Task task) = 0;
  // [blocks] Runs inline on the main thread; elsewhere posts and waits. False when the loop
  // is gone (the task did not run).
  virtual bool run_and_wait(Task task) = 0;

  // Set once before run().
  virtual void set_asset_provider(std::shared_ptr<AssetProvider> provider) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual void set_access_list(AccessList list) = 0;

  // ---- windows ([blocks] unless tagged) ----
  virtual Status build_window(const WindowOptions& options) = 0;
  virtual bool has_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  virtual Status show(const std::string& label) = 0;
  virtual Status hide(const std::string& label) = 0;
  virtual Status focus(const std::string& label) = 0;
  // Whether the window is shown now.
  virtual std::expected<bool, std::string> is_visible(const std::string& label) = 0;
  // Asks the window to close (as the page's closeWindow does).
  virtual Status close(const std::string& label) = 0;
  // [posted] Destroys the window; a label with no window is ignored.
  virtual void destroy(const std::string& label) = 0;
  virtual Status set_position(const std::string& label, PointD logical) = 0;
  virtual Status set_size(const std::string& label, SizeD logical) = 0;
  virtual Status set_always_on_top(const std::string& label, bool on) = 0;
  virtual std::expected<PointI, std::string> outer_position(const std::string& label) = 0;
  virtual std::expected<PointI, std::string> inner_position(const std::string& label) = 0;
  virtual std::expected<SizeU, std::string> outer_size(const std::string& label) = 0;
  virtual std::expected<SizeU, std::string> inner_size(const std::string& label) = 0;
  virtual std::expected<double, std::string> scale_factor(const std::string& label) = 0;
  // "light" or "dark": the colour scheme the window's page is shown in.
  virtual std::expected<std::string, std::string> theme(const std::string& label) = 0;
  // [posted] Shows every page, open or opened later, in the dark colour scheme or not: their
  // prefers-color-scheme and theme() follow it.
  virtual void set_pages_dark(bool dark) = 0;
  // [posted] Click-through: every pointer event goes to the window below.
  virtual void set_click_through(const std::string& label, bool on) = 0;
  // [posted] Whether an overlay window stays above a full-screen window; without, it goes
  // under one. Ignored for other windows.
  virtual void set_over_full_screen(const std::string& label, bool on) = 0;
  // [posted] Hide from screen sharing. No X11 counterpart: accepted and ignored.
  virtual void set_content_protected(const std::string& label, bool on) = 0;
  // [posted] Evaluates a script in the window's top frame; the result is dropped.
  virtual void eval(const std::string& label, const std::string& script) = 0;
  // [main] One handler per window, replaced by a second call.
  virtual void on_window_event(const std::string& label, WindowEventHandler handler) = 0;

  // [posted] Sends an app event to every page listening for `event`.
  virtual void emit(const std::string& event, const Json& payload) = 0;

  // ---- tray ([main]) ----
  // Fails with a text when the icon or menu cannot be made. No tray host on the desktop is
  // not a failure: the icon appears when one starts.
  virtual Status create_tray(const TrayOptions& options, MenuHandler handler) = 0;
  virtual Status set_tray_icon(const RgbaImage& icon) = 0;
  virtual Status set_menu_item_text(const std::string& id, const std::string& text) = 0;
  virtual Status set_tray_menu(const std::vector<MenuItem>& menu) = 0;

  // [main] No Dock-like presence: every window skips the taskbar and pager.
  virtual void set_accessory_policy() = 0;
};

// Runs `fn` on the main thread and answers its result. `fallback` when the loop is gone.
template <typename T, typename F>
T call_on_main(Shell& shell, F&& fn, T fallback) {
  std::optional<T> out;
  if (!shell.run_and_wait([&] { out.emplace(fn()); }) || !out) return fallback;
  return std::move(*out);
}

}  // namespace bw::platform
