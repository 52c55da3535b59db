/*
 * Serves desktop facts from plain members that a test sets, so that code written against Desktop
 * gets scripted answers. Setters and readers take the same mutex, and readers hand back copies, so
 * one thread may change a fact while another reads it. Window-list and compositing reads are
 * counted, and activation requests are recorded, not carried out. The two watch callbacks are
 * copied under the lock and run after its release.
 */
#include "platform/fake/fake_desktop.h"

namespace bw::platform::fake {

void FakeDesktop::set_monitors(std::vector<Monitor> monitors) {
  std::lock_guard lock(mu_);
  monitors_ = std::move(monitors);
  // Drops a failure left by fail_monitors, so the new list is what the next monitor reads see.
  monitor_error_.reset();
}

// The stored list stays as it was; the error merely takes precedence over it in both monitor
// reads.
void FakeDesktop::fail_monitors(std::string text) {
  std::lock_guard lock(mu_);
  monitor_error_ = std::move(text);
}

void FakeDesktop::set_pointer(PointD p) {
  std::lock_guard lock(mu_);
  pointer_ = p;
}

void FakeDesktop::set_buttons(MouseButtons b) {
  std::lock_guard lock(mu_);
  buttons_ = b;
}

void FakeDesktop::set_idle(std::optional<double> input, std::optional<double> key) {
  std::lock_guard lock(mu_);
  idle_input_ = input;
  idle_key_ = key;
}

void FakeDesktop::set_windows(std::vector<WindowInfo> windows) {
  std::lock_guard lock(mu_);
  windows_ = std::move(windows);
}

void FakeDesktop::set_frontmost(int64_t pid) {
  std::lock_guard lock(mu_);
  frontmost_ = pid;
}

void FakeDesktop::set_power(std::string source) {
  std::lock_guard lock(mu_);
  power_ = std::move(source);
}

// Changes the value silently; change_dark also runs the watch.
void FakeDesktop::set_dark(std::optional<bool> dark) {
  std::lock_guard lock(mu_);
  dark_ = dark;
}

void FakeDesktop::set_composited(std::optional<bool> composited) {
  std::lock_guard lock(mu_);
  composited_ = composited;
}

int FakeDesktop::composited_reads() const {
  std::lock_guard lock(mu_);
  return composited_reads_;
}

void FakeDesktop::change_dark(std::optional<bool> dark) {
  std::function<void()> watch;
  {
    // The mutex is not recursive, so calling the watch inside this block would deadlock as soon as
    // it asked for dark_mode().
    std::lock_guard lock(mu_);
    dark_ = dark;
    watch = dark_watch_;
  }
  if (watch) watch();
}

void FakeDesktop::switch_workspace() {
  std::function<void()> watch;
  {
    std::lock_guard lock(mu_);
    watch = watch_;
  }
  if (watch) watch();
}

std::vector<int64_t> FakeDesktop::activated() const {
  std::lock_guard lock(mu_);
  return activated_;
}

int FakeDesktop::window_list_reads() const {
  std::lock_guard lock(mu_);
  return window_reads_;
}

std::expected<std::vector<Monitor>, std::string> FakeDesktop::monitors() {
  std::lock_guard lock(mu_);
  if (monitor_error_) return std::unexpected(*monitor_error_);
  return monitors_;
}

// Success with an empty optional means that no monitor is flagged primary, which callers must tell
// apart from an error. If several are flagged, the first in list order wins.
std::expected<std::optional<Monitor>, std::string> FakeDesktop::primary_monitor() {
  std::lock_guard lock(mu_);
  if (monitor_error_) return std::unexpected(*monitor_error_);
  for (const auto& m : monitors_)
    if (m.primary) return std::optional<Monitor>(m);
  return std::optional<Monitor>();
}

std::expected<PointD, std::string> FakeDesktop::pointer() {
  std::lock_guard lock(mu_);
  return pointer_;
}

MouseButtons FakeDesktop::buttons() {
  std::lock_guard lock(mu_);
  return buttons_;
}

std::optional<double> FakeDesktop::seconds_since_input() {
  std::lock_guard lock(mu_);
  return idle_input_;
}

std::optional<double> FakeDesktop::seconds_since_key() {
  std::lock_guard lock(mu_);
  return idle_key_;
}

std::vector<WindowInfo> FakeDesktop::windows() {
  std::lock_guard lock(mu_);
  ++window_reads_;
  return windows_;
}

int64_t FakeDesktop::frontmost_app_pid() {
  std::lock_guard lock(mu_);
  return frontmost_;
}

// Records the pid and reports success without touching frontmost_, so a test that expects the app
// in front must call set_frontmost itself. Repeated pids are kept, in call order.
bool FakeDesktop::activate_app(int64_t pid) {
  std::lock_guard lock(mu_);
  activated_.push_back(pid);
  return true;
}

std::string FakeDesktop::power_source() {
  std::lock_guard lock(mu_);
  return power_;
}

std::optional<bool> FakeDesktop::dark_mode() {
  std::lock_guard lock(mu_);
  return dark_;
}

std::optional<bool> FakeDesktop::composited() {
  std::lock_guard lock(mu_);
  composited_reads_ += 1;
  return composited_;
}

void FakeDesktop::watch_dark_mode(std::function<void()> changed) {
  std::lock_guard lock(mu_);
  // The first non-empty callback stays installed; a later one is dropped without notice.
  if (!dark_watch_) dark_watch_ = std::move(changed);
}

void FakeDesktop::watch_workspace(std::function<void()> changed) {
  std::lock_guard lock(mu_);
  if (!watch_) watch_ = std::move(changed);
}

}  // namespace bw::platform::fake
