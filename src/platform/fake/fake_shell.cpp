/*
 * Plays an application shell in memory: windows are map entries keyed by label, and window calls
 * read or change them, answering an error or doing nothing for an unknown label. Posted tasks wait
 * in a queue that run_posted drains on the calling thread; destroying a window and changing the
 * page theme go through that queue, so neither shows until it is drained. Page commands and
 * messages are checked against the stored access list before the command handler gets them. Stored
 * handlers are copied or moved out under the mutex and called after its release, so they can call
 * back into the shell.
 */
#include "platform/fake/fake_shell.h"

#include <cmath>

#include "platform/page_channel.h"

namespace bw::platform::fake {

namespace {
std::string no_window(const std::string& label) { return "window not found: " + label; }

// Flattens the menu tree into a map from id to text. An item without an id is left out, but its
// children are still visited. If an id occurs twice, the item visited later wins, and a parent is
// visited before its children.
void collect_texts(const std::vector<MenuItem>& items, std::map<std::string, std::string>& out) {
  for (const auto& item : items) {
    if (!item.id.empty()) out[item.id] = item.text;
    collect_texts(item.children, out);
  }
}
}  // namespace

// The constructing thread counts as the main one until adopt_main_thread() or run() is called on
// another.
FakeShell::FakeShell() : main_(std::this_thread::get_id()) {}

void FakeShell::adopt_main_thread() {
  std::lock_guard lock(mu_);
  main_ = std::this_thread::get_id();
}

bool FakeShell::on_main_thread() const {
  std::lock_guard lock(mu_);
  return std::this_thread::get_id() == main_;
}

// Looks at the queue afresh for each task, so a task that keeps posting itself again would stop
// this from returning. It does not check that the caller is the main thread.
size_t FakeShell::run_posted() {
  size_t ran = 0;
  for (;;) {
    Task task;
    {
      // The lock covers only the removal. The task must run without it, since posting or touching
      // a window takes the same mutex.
      std::lock_guard lock(mu_);
      if (queue_.empty()) break;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
  return ran;
}

size_t FakeShell::pending() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

bool FakeShell::post(Task task) {
  {
    std::lock_guard lock(mu_);
    // Once exit() has stored a code, nothing more is queued, though tasks already waiting still
    // run when the queue is drained.
    if (exit_code_) return false;
    queue_.push_back(std::move(task));
  }
  cv_.notify_all();
  return true;
}

// On the main thread the task runs at once, because queuing it would leave that thread waiting for
// a queue it has to drain itself. From another thread the call blocks until the task has been run
// from the queue, and it answers false, with the task not run, if post refuses.
bool FakeShell::run_and_wait(Task task) {
  if (on_main_thread() || inline_blocking_) {
    task();
    return true;
  }
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared by the queued closure and the waiter: the waiter may return while the closure is still
  // releasing the mutex, so neither side can own it alone.
  auto done = std::make_shared<Done>();
  if (!post([task = std::move(task), done] {
        task();
        // The flag changes under the mutex so that the waiter cannot miss the notification between
        // testing the flag and going to sleep.
        std::lock_guard lock(done->mu);
        done->done = true;
        done->cv.notify_all();
      }))
    return false;
  std::unique_lock lock(done->mu);
  // Testing the flag also covers a task that finished before the wait began, and spurious
  // wake-ups.
  done->cv.wait(lock, [&] { return done->done; });
  return true;
}

// Drains the queue once and returns instead of looping until an exit. A failed setup answers 1 and
// leaves posted tasks unrun. Otherwise the answer is the stored exit code, or 0 without one: if
// setup posts a task that calls exit(3) and no handler holds it back, run answers 3.
int FakeShell::run(std::function<Status()> setup) {
  adopt_main_thread();
  if (auto st = setup(); !st) return 1;
  run_posted();
  std::lock_guard lock(mu_);
  return exit_code_.value_or(0);
}

void FakeShell::exit(int code) {
  ExitRequestHandler handler;
  {
    std::lock_guard lock(mu_);
    handler = exit_handler_;
  }
  // A handler that answers true holds the exit back, and this call then stores no code.
  if (handler && handler(code)) return;
  std::lock_guard lock(mu_);
  exit_code_ = code;
}

// Hands the handler nullopt in place of a code. True means the handler held the exit back; without
// a handler the answer is false. Neither outcome stores an exit code.
bool FakeShell::request_exit_without_code() {
  ExitRequestHandler handler;
  {
    std::lock_guard lock(mu_);
    handler = exit_handler_;
  }
  return handler && handler(std::nullopt);
}

void FakeShell::set_exit_request_handler(ExitRequestHandler handler) {
  std::lock_guard lock(mu_);
  exit_handler_ = std::move(handler);
}

void FakeShell::set_asset_provider(std::shared_ptr<AssetProvider> provider) {
  std::lock_guard lock(mu_);
  assets_ = std::move(provider);
}

void FakeShell::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mu_);
  commands_ = std::move(handler);
}

void FakeShell::set_access_list(AccessList list) {
  std::lock_guard lock(mu_);
  access_ = std::move(list);
}

// Checks in a fixed order: the window must exist, the access list must not refuse the command, and
// a handler must be set. A refused command therefore reports the refusal even when no handler is
// installed.
CommandResult FakeShell::page_invoke(const std::string& label, const std::string& name,
                                     const Json& args) {
  CommandHandler handler;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(no_window(label));
    const channel::Caller caller{.label = label, .app_page = it->second.app_page};
    if (auto refused = channel::refusal(access_, caller, name)) return std::unexpected(*refused);
    handler = commands_;
  }
  if (!handler) return std::unexpected("no command handler");
  return handler(label, name, args);
}

// Works on copies of the access list, the handler and the window's listening set. The caller
// record points at the copied set, which is stored back after the message, so changes made through
// that pointer reach the window.
std::string FakeShell::page_message(const std::string& label, std::string_view text) {
  AccessList access;
  CommandHandler handler;
  channel::Caller caller{.label = label};
  std::set<std::string> listening;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return channel::reply_error(no_window(label));
    access = access_;
    handler = commands_;
    caller.app_page = it->second.app_page;
    listening = it->second.listening;
  }
  // No lock is held while the message runs: a command may call back into the shell.
  caller.listening = &listening;
  // A close request is only noted while the message runs, and acted on once the reply is built and
  // the listening set is stored.
  bool close_it = false;
  std::string reply =
      channel::handle_message(text, access, caller,
                              {.command = handler,
                               .deliver = [this](const std::string& event,
                                                 const Json& payload) { deliver(event, payload); },
                               .close = [&close_it] { close_it = true; }});
  {
    std::lock_guard lock(mu_);
    // Looks the window up again, because a command may have led to its removal while the lock was
    // free, and the earlier iterator would then dangle.
    if (auto it = windows_.find(label); it != windows_.end()) it->second.listening = listening;
  }
  if (close_it) (void)close(label);
  return reply;
}

// Builds the script once and records it in evals_ for each window listening for the event, in
// label order since the map is sorted. No script is executed.
void FakeShell::deliver(const std::string& event, const Json& payload) {
  const std::string script = channel::delivery_script(event, payload);
  std::lock_guard lock(mu_);
  for (const auto& [label, w] : windows_)
    if (w.listening.contains(event)) evals_.push_back({label, script});
}

// Calls fn with the mutex held, so fn must not use shell methods that lock it again. The result
// type is that of fn, which is why callers spell out Status or std::expected: the error for an
// unknown label has to convert to it.
template <typename F>
auto FakeShell::with_window(const std::string& label, F&& fn)
    -> decltype(fn(std::declval<FakeWindow&>())) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(no_window(label));
  return fn(it->second);
}

Status FakeShell::build_window(const WindowOptions& options) {
  std::lock_guard lock(mu_);
  // A scripted failure comes before the duplicate check and is used up by one attempt, so the next
  // build proceeds normally.
  if (fail_next_build_) {
    std::string text = *fail_next_build_;
    fail_next_build_.reset();
    return std::unexpected(text);
  }
  if (windows_.contains(options.label))
    return std::unexpected("a window with the label `" + options.label + "` already exists");
  FakeWindow w;
  w.options = options;
  w.visible = options.visible;
  // A window built hidden starts without focus even when focus_on_show is set.
  w.focused = options.visible && options.focus_on_show;
  w.click_through = options.click_through;
  w.position = options.position.value_or(PointD{});
  w.size = options.size;
  // Uses the theme last applied; a set_pages_dark still in the queue reaches this window when it
  // runs.
  w.theme = pages_dark_ ? "dark" : "light";
  windows_[options.label] = std::move(w);
  // This is a history, not the current state: a label stays after its window is destroyed and
  // appears again if it is rebuilt.
  built_.push_back(options.label);
  return {};
}

bool FakeShell::has_window(const std::string& label) {
  std::lock_guard lock(mu_);
  return windows_.contains(label);
}

std::vector<std::string> FakeShell::window_labels() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

Status FakeShell::show(const std::string& label) {
  return with_window(label, [](FakeWindow& w) -> Status {
    w.visible = true;
    return {};
  });
}

Status FakeShell::hide(const std::string& label) {
  return with_window(label, [](FakeWindow& w) -> Status {
    w.visible = false;
    // Hiding gives up the focus, and a later show() does not restore it.
    w.focused = false;
    return {};
  });
}

std::expected<bool, std::string> FakeShell::is_visible(const std::string& label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(no_window(label));
  return it->second.visible;
}

Status FakeShell::focus(const std::string& label) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(no_window(label));
  // Focus moves, so the flag is cleared everywhere before it is set on one window. The label was
  // checked first, so an unknown one leaves the present focus alone.
  for (auto& [_, w] : windows_) w.focused = false;
  it->second.focused = true;
  return {};
}

// Success means only that removal was requested; the entry goes when the queue is drained.
Status FakeShell::close(const std::string& label) {
  if (!has_window(label)) return std::unexpected(no_window(label));
  destroy(label);
  return {};
}

void FakeShell::destroy(const std::string& label) {
  post([this, label] {
    WindowEventHandler handler;
    {
      std::lock_guard lock(mu_);
      auto it = windows_.find(label);
      // With two requests queued for one window, the second stops here, so the label is recorded
      // and the Destroyed event sent once.
      if (it == windows_.end()) return;
      // The handler is taken out before the erase, which would destroy it along with the window,
      // and is called after the lock is released.
      handler = std::move(it->second.handler);
      windows_.erase(it);
      destroyed_.push_back(label);
    }
    if (handler) handler(WindowEvent{WindowEventKind::Destroyed, {}, {}});
  });
}

Status FakeShell::set_position(const std::string& label, PointD logical) {
  return with_window(label, [&](FakeWindow& w) -> Status {
    w.position = logical;
    return {};
  });
}

Status FakeShell::set_size(const std::string& label, SizeD logical) {
  return with_window(label, [&](FakeWindow& w) -> Status {
    w.size = logical;
    return {};
  });
}

Status FakeShell::set_always_on_top(const std::string& label, bool on) {
  return with_window(label, [&](FakeWindow& w) -> Status {
    w.options.always_on_top = on;
    return {};
  });
}

std::expected<PointI, std::string> FakeShell::outer_position(const std::string& label) {
  return with_window(label, [](FakeWindow& w) -> std::expected<PointI, std::string> {
    // Positions are stored in logical units and answered in physical ones, with halves rounded
    // away from zero: at scale 1.5, x = 5 becomes 7.5 and then 8, while x = -5 becomes -8.
    return PointI{std::llround(w.position.x * w.scale), std::llround(w.position.y * w.scale)};
  });
}

// The fake window has no frame, so inner and outer geometry are the same.
std::expected<PointI, std::string> FakeShell::inner_position(const std::string& label) {
  return outer_position(label);
}

std::expected<SizeU, std::string> FakeShell::outer_size(const std::string& label) {
  return with_window(label, [](FakeWindow& w) -> std::expected<SizeU, std::string> {
    // Scaled like positions: a width of 333 at scale 1.25 is 416.25 and gives 416. The result is
    // unsigned, so sizes must not be negative.
    return SizeU{static_cast<uint32_t>(std::llround(w.size.width * w.scale)),
                 static_cast<uint32_t>(std::llround(w.size.height * w.scale))};
  });
}

std::expected<SizeU, std::string> FakeShell::inner_size(const std::string& label) {
  return outer_size(label);
}

std::expected<double, std::string> FakeShell::scale_factor(const std::string& label) {
  return with_window(label,
                     [](FakeWindow& w) -> std::expected<double, std::string> { return w.scale; });
}

std::expected<std::string, std::string> FakeShell::theme(const std::string& label) {
  return with_window(
      label, [](FakeWindow& w) -> std::expected<std::string, std::string> { return w.theme; });
}

// An unknown label is ignored and leaves no record. Setting the value a window already has is
// still recorded, so the list shows calls, not transitions.
void FakeShell::set_click_through(const std::string& label, bool on) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second.click_through = on;
  click_through_changes_.emplace_back(label, on);
}

void FakeShell::set_over_full_screen(const std::string& label, bool on) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second.options.over_full_screen = on;
  over_full_screen_changes_.emplace_back(label, on);
}

void FakeShell::set_content_protected(const std::string& label, bool on) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  it->second.content_protected = on;
  protection_changes_.emplace_back(label, on);
}

// Shares its record with deliver(), so evals() shows direct scripts and event deliveries in the
// order they came.
void FakeShell::eval(const std::string& label, const std::string& script) {
  std::lock_guard lock(mu_);
  if (!windows_.contains(label)) return;
  evals_.push_back({label, script});
}

// A window holds one handler, and a new one replaces it. The window must exist first, since a
// handler for an unknown label is dropped.
void FakeShell::on_window_event(const std::string& label, WindowEventHandler handler) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it != windows_.end()) it->second.handler = std::move(handler);
}

// Until the queued task runs, pages_dark() and theme() keep their old answers. The task restyles
// existing windows, and the stored flag covers those built later.
void FakeShell::set_pages_dark(bool dark) {
  post([this, dark] {
    std::lock_guard lock(mu_);
    pages_dark_ = dark;
    for (auto& [_, w] : windows_) w.theme = dark ? "dark" : "light";
  });
}

bool FakeShell::pages_dark() const {
  std::lock_guard lock(mu_);
  return pages_dark_;
}

// The function runs under the lock, so it must confine itself to the window it is given and not
// call shell methods that lock.
bool FakeShell::update_window(const std::string& label,
                              const std::function<void(FakeWindow&)>& fn) {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return false;
  fn(it->second);
  return true;
}

void FakeShell::fire_window_event(const std::string& label, const WindowEvent& event) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    // Copied, not moved, because the window needs its handler for later events.
    handler = it->second.handler;
  }
  if (handler) handler(event);
}

// True means the window took the click, even if it has no handler to hear it. False covers both an
// unknown label and a click-through window.
bool FakeShell::pointer_button(const std::string& label, uint32_t button, bool down) {
  WindowEventHandler handler;
  {
    std::lock_guard lock(mu_);
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second.click_through) return false;
    handler = it->second.handler;
  }
  WindowEvent event{down ? WindowEventKind::ButtonPress : WindowEventKind::ButtonRelease, {}, {}};
  event.button = button;
  if (handler) handler(event);
  return true;
}

// The event is recorded whatever its name, but goes to listening pages only if the name is valid.
// The lock is released first because deliver() takes it again.
void FakeShell::emit(const std::string& event, const Json& payload) {
  {
    std::lock_guard lock(mu_);
    emitted_.push_back({event, payload});
  }
  if (channel::valid_event_name(event)) deliver(event, payload);
}

// Replaces an earlier tray entirely, including its handler and any relabelled texts.
Status FakeShell::create_tray(const TrayOptions& options, MenuHandler handler) {
  std::lock_guard lock(mu_);
  tray_ = options;
  tray_icon_ = options.icon;
  menu_handler_ = std::move(handler);
  menu_texts_.clear();
  collect_texts(options.menu, menu_texts_);
  return {};
}

Status FakeShell::set_tray_icon(const RgbaImage& icon) {
  std::lock_guard lock(mu_);
  if (!tray_) return std::unexpected("no tray icon");
  tray_icon_ = icon;
  return {};
}

// Changes the text in menu_texts_ only; the menu kept in tray_ still holds the text it was created
// with.
Status FakeShell::set_menu_item_text(const std::string& id, const std::string& text) {
  std::lock_guard lock(mu_);
  auto it = menu_texts_.find(id);
  if (it == menu_texts_.end()) return std::unexpected("no menu item " + id);
  it->second = text;
  return {};
}

// The texts are collected anew, so earlier relabels are lost, while the menu handler and icon
// stay.
Status FakeShell::set_tray_menu(const std::vector<MenuItem>& menu) {
  std::lock_guard lock(mu_);
  if (!tray_) return std::unexpected("no tray icon");
  tray_->menu = menu;
  menu_texts_.clear();
  collect_texts(menu, menu_texts_);
  return {};
}

// The id is not looked up in the menu, so the handler also receives ids that no item has.
void FakeShell::click_menu(const std::string& id) {
  MenuHandler handler;
  {
    std::lock_guard lock(mu_);
    handler = menu_handler_;
  }
  if (handler) handler(id);
}

void FakeShell::set_accessory_policy() {
  std::lock_guard lock(mu_);
  accessory_ = true;
}

// Answers a copy, which outlives the window but does not follow later changes.
std::optional<FakeWindow> FakeShell::window(const std::string& label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FakeShell::built() const {
  std::lock_guard lock(mu_);
  return built_;
}

std::vector<std::string> FakeShell::destroyed() const {
  std::lock_guard lock(mu_);
  return destroyed_;
}

std::vector<EvalRecord> FakeShell::evals() const {
  std::lock_guard lock(mu_);
  return evals_;
}

std::vector<EvalRecord> FakeShell::evals_for(const std::string& label) const {
  std::lock_guard lock(mu_);
  std::vector<EvalRecord> out;
  for (const auto& e : evals_)
    if (e.label == label) out.push_back(e);
  return out;
}

void FakeShell::clear_evals() {
  std::lock_guard lock(mu_);
  evals_.clear();
}

std::vector<EmitRecord> FakeShell::emitted() const {
  std::lock_guard lock(mu_);
  return emitted_;
}

void FakeShell::clear_emitted() {
  std::lock_guard lock(mu_);
  emitted_.clear();
}

std::vector<std::pair<std::string, bool>> FakeShell::click_through_changes() const {
  std::lock_guard lock(mu_);
  return click_through_changes_;
}

std::vector<std::pair<std::string, bool>> FakeShell::protection_changes() const {
  std::lock_guard lock(mu_);
  return protection_changes_;
}

std::vector<std::pair<std::string, bool>> FakeShell::over_full_screen_changes() const {
  std::lock_guard lock(mu_);
  return over_full_screen_changes_;
}

// Empty until an exit has gone through without being held back by the handler.
std::optional<int> FakeShell::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

std::map<std::string, std::string> FakeShell::menu_texts() const {
  std::lock_guard lock(mu_);
  return menu_texts_;
}

}  // namespace bw::platform::fake
