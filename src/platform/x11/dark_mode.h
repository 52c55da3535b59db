// Whether the desktop prefers dark, when the settings portal does not say: the GTK theme.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace bw::platform::x11 {

// The theme name the XSETTINGS manager announces (Net/ThemeName); nullopt without one.
std::optional<std::string> xsettings_theme_name(Display* d);

// Net/ThemeName from an _XSETTINGS_SETTINGS property; nullopt when absent or malformed.
std::optional<std::string> parse_xsettings_theme(std::string_view data);

// Whether GTK themes this session dark: GTK_THEME, else the XSETTINGS theme, else
// gtk-3.0/settings.ini, else GTK's default light theme.
bool gtk_theme_is_dark(const std::optional<std::string>& xsettings_theme);

}  // namespace bw::platform::x11
