// The desktop's colour-scheme preference from the settings portal.
#pragma once

#include <optional>

namespace bw::platform::freedesktop {

// The portal's org.freedesktop.appearance color-scheme: true for dark, false for light,
// nullopt when there is no portal or it states no preference.
std::optional<bool> portal_prefers_dark();

}  // namespace bw::platform::freedesktop
