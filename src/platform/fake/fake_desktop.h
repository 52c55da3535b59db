// An in-memory desktop for tests: every fact is set by the test.
#pragma once

#include <mutex>

#include "platform/desktop.h"

namespace bw::platform::fake {

class FakeDesktop : public Desktop {
 public:
  void set_monitors(std::vector<Monitor> monitors);
  void fail_monitors(std::string text);  // the next reads fail with this text until set again
  void set_pointer(PointD p);
  void set_buttons(MouseButtons b);
  void set_idle(std::optional<double> input, std::optional<double> key);
  void set_windows(std::vector<WindowInfo> windows);
  void set_frontmost(int64_t pid);
  void set_power(std::string source);
  void set_dark(std::optional<bool> dark);
  void set_composited(std::optional<bool> composited);
  int composited_reads() const;
  // Sets the dark mode and calls the installed dark-mode watch, as a desktop change would.
  void change_dark(std::optional<bool> dark);
  // Calls the installed workspace watch, as a workspace switch would.
  void switch_workspace();
  std::vector<int64_t> activated() const;
  int window_list_reads() const;

  std::expected<std::vector<Monitor>, std::string> monitors() override;
  std::expected<std::optional<Monitor>, std::string> primary_monitor() override;
  std::expected<PointD, std::string> pointer() override;
  MouseButtons buttons() override;
  std::optional<double> seconds_since_input() override;
  std::optional<double> seconds_since_key() override;
  std::vector<WindowInfo> windows() override;
  int64_t frontmost_app_pid() override;
  bool activate_app(int64_t pid) override;
  std::string power_source() override;
  std::optional<bool> dark_mode() override;
  std::optional<bool> composited() override;
  void watch_dark_mode(std::function<void()> changed) override;
  void watch_workspace(std::function<void()> changed) override;

 private:
  mutable std::mutex mu_;
  std::vector<Monitor> monitors_;
  std::optional<std::string> monitor_error_;
  PointD pointer_;
  MouseButtons buttons_;
  std::optional<double> idle_input_ = 0.0;
  std::optional<double> idle_key_ = 0.0;
  std::vector<WindowInfo> windows_;
  int window_reads_ = 0;
  int64_t frontmost_ = 0;
  std::vector<int64_t> activated_;
  std::string power_ = "AC Power";
  std::optional<bool> dark_ = false;
  std::optional<bool> composited_ = true;
  int composited_reads_ = 0;
  std::function<void()> watch_;
  std::function<void()> dark_watch_;
};

}  // namespace bw::platform::fake
