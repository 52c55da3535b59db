// An in-memory shell for tests. The test thread plays the main thread; posted tasks wait in
// a queue until the test runs them. Every window built or destroyed, script evaluated,
// click-through or protection change and app event is recorded.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "platform/shell.h"

namespace bw::platform::fake {

struct FakeWindow {
  WindowOptions options;
  bool visible = false;
  bool focused = false;
  bool click_through = false;
  bool content_protected = false;
  PointD position;  // logical
  SizeD size;       // logical
  double scale = 1.0;
  std::string theme = "light";
  WindowEventHandler handler;
  // Whether the window still shows one of the app's pages (a test sets it false to stand for a
  // page that navigated away), and the events its page listens for.
  bool app_page = true;
  std::set<std::string> listening;
};

struct EvalRecord {
  std::string label;
  std::string script;
};

struct EmitRecord {
  std::string event;
  Json payload;
};

class FakeShell : public Shell {
 public:
  FakeShell();

  // ---- test controls ----
  // Runs posted tasks in order until none is left (tasks posted meanwhile run too).
  // Answers how many ran.
  size_t run_posted();
  size_t pending() const;
  // Makes the calling thread the main thread.
  void adopt_main_thread();
  // When set, run_and_wait from another thread runs the task at once on the caller's
  // thread under the shell's lock (a test without a main loop). Default: queued.
  void set_answer_blocking_calls_inline(bool on) { inline_blocking_ = on; }
  // The next build_window fails with this text.
  void fail_next_build(std::string text) { fail_next_build_ = std::move(text); }
  // Sends a command as a page in window `label` would; answers as the page would see it.
  CommandResult page_invoke(const std::string& label, const std::string& name, const Json& args);
  // Sends one page-channel message text from window `label`; answers the reply text. App
  // events reach listening pages as evaluated delivery scripts.
  std::string page_message(const std::string& label, std::string_view text);
  // Changes a built window as its platform would (scale, theme); false when there is none.
  bool update_window(const std::string& label, const std::function<void(FakeWindow&)>& fn);
  // Fires a window event at the window's handler.
  void fire_window_event(const std::string& label, const WindowEvent& event);
  // A pointer button going down (or up) over the window, as a user's click would. A
  // click-through window never hears it (the click goes to the window below): false.
  bool pointer_button(const std::string& label, uint32_t button, bool down);
  // Activates a tray menu item as a user would.
  void click_menu(const std::string& id);

  // ---- what happened ----
  std::optional<FakeWindow> window(const std::string& label) const;
  std::vector<std::string> built() const;      // labels, in build order
  std::vector<std::string> destroyed() const;  // labels, in destroy order
  std::vector<EvalRecord> evals() const;
  std::vector<EvalRecord> evals_for(const std::string& label) const;
  void clear_evals();
  std::vector<EmitRecord> emitted() const;
  void clear_emitted();
  std::vector<std::pair<std::string, bool>> click_through_changes() const;
  std::vector<std::pair<std::string, bool>> protection_changes() const;
  std::vector<std::pair<std::string, bool>> over_full_screen_changes() const;
  std::optional<int> exit_code() const;
  const std::optional<TrayOptions>& tray() const { return tray_; }
  std::map<std::string, std::string> menu_texts() const;  // id -> text, after relabels
  const RgbaImage& tray_icon() const { return tray_icon_; }
  std::shared_ptr<AssetProvider> asset_provider() const { return assets_; }
  bool accessory() const { return accessory_; }
  bool pages_dark() const;  // the last set_pages_dark that ran

  // ---- Shell ----
  int run(std::function<Status()> setup) override;
  void exit(int code) override;
  void set_exit_request_handler(ExitRequestHandler handler) override;
  // Simulates the last window closing: an exit request without a code.
  bool request_exit_without_code();
  bool on_main_thread() const override;
  bool post(Task task) override;
  bool run_and_wait(Task task) override;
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
  // Evaluates the delivery script of an app event in every window whose page listens for it.
  void deliver(const std::string& event, const Json& payload);
  template <typename F>
  auto with_window(const std::string& label, F&& fn) -> decltype(fn(std::declval<FakeWindow&>()));

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::thread::id main_;
  std::deque<Task> queue_;
  bool inline_blocking_ = false;
  std::map<std::string, FakeWindow> windows_;
  std::vector<std::string> built_;
  std::vector<std::string> destroyed_;
  std::vector<EvalRecord> evals_;
  std::vector<EmitRecord> emitted_;
  std::vector<std::pair<std::string, bool>> click_through_changes_;
  std::vector<std::pair<std::string, bool>> protection_changes_;
  std::vector<std::pair<std::string, bool>> over_full_screen_changes_;
  std::optional<std::string> fail_next_build_;
  std::optional<int> exit_code_;
  ExitRequestHandler exit_handler_;
  std::shared_ptr<AssetProvider> assets_;
  CommandHandler commands_;
  AccessList access_;
  std::optional<TrayOptions> tray_;
  MenuHandler menu_handler_;
  RgbaImage tray_icon_;
  std::map<std::string, std::string> menu_texts_;
  bool accessory_ = false;
  bool pages_dark_ = false;
};

}  // namespace bw::platform::fake
