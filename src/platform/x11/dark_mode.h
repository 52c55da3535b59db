// Whether the desktop prefers dark: the settings portal's colour scheme, else the GTK theme.
#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace bw::platform::x11 {

// The portal's org.freedesktop.appearance color-scheme: true for dark, false for light,
// nullopt when there is no portal or it states no preference.
std::optional<bool> portal_prefers_dark();

// The theme name the XSETTINGS manager announces (Net/ThemeName); nullopt without one.
std::optional<std::string> xsettings_theme_name(Display* d);

// Net/ThemeName from an _XSETTINGS_SETTINGS property; nullopt when absent or malformed.
std::optional<std::string> parse_xsettings_theme(std::string_view data);

// Whether GTK themes this session dark: GTK_THEME, else the XSETTINGS theme, else
// gtk-3.0/settings.ini, else GTK's default light theme.
bool gtk_theme_is_dark(const std::optional<std::string>& xsettings_theme);

}  // namespace bw::platform::x11
