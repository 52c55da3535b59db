// The desktop's colour-scheme preference from the settings portal, kept current by the
// portal's change signal so that reading it never waits on the session bus.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace bw::platform::freedesktop {

class ColorSchemeWatch {
 public:
  // Asks the portal on the session bus without waiting (starting it if the bus can), then
  // follows its SettingChanged signal and its coming and going. `changed` runs on the default
  // main context after each new answer. Without a session bus nothing is watched.
  explicit ColorSchemeWatch(std::function<void()> changed);
  ~ColorSchemeWatch();
  ColorSchemeWatch(const ColorSchemeWatch&) = delete;
  ColorSchemeWatch& operator=(const ColorSchemeWatch&) = delete;

  // org.freedesktop.appearance color-scheme: true for dark, false for light; nullopt when there
  // is no portal, no answer yet, or no preference.
  std::optional<bool> prefers_dark() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The portal's color-scheme number as a preference: 1 dark, 2 light, anything else none.
std::optional<bool> color_scheme_preference(unsigned value);

}  // namespace bw::platform::freedesktop
