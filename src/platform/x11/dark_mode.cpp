/*
 * Decides dark or light by looking for "dark" in a theme name, whatever the letter case. The name
 * comes from a property on the XSETTINGS owner's window, which parse_xsettings_theme walks record
 * by record until it meets the theme entry. gtk_theme_is_dark takes that result as an argument and
 * makes no X calls, so it can run without holding the connection.
 */
#include "platform/x11/dark_mode.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/x11/x11_util.h"
#include "util/files.h"

namespace bw::platform::x11 {

namespace {

std::string lower(std::string s) {
  // tolower is undefined for negative values other than EOF, so bytes above 127 go through
  // unsigned char first.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool dark_name(const std::string& theme) { return lower(theme).find("dark") != std::string::npos; }

// gtk-theme-name and gtk-application-prefer-dark-theme from the user's settings.ini.
std::optional<bool> settings_ini_dark() {
  std::filesystem::path dir;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    dir = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  auto text = util::read_outside_file(dir / "gtk-3.0" / "settings.ini", 1024 * 1024);
  if (!text) return std::nullopt;
  std::optional<bool> answer;
  std::istringstream in(*text);
  std::string line;
  auto trim = [](std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
  };
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = lower(trim(line.substr(eq + 1)));
    if (key == "gtk-application-prefer-dark-theme" && (value == "true" || value == "1"))
      return true;
    // A dark preference has already returned above, so a theme name just records an answer that a
    // later line can still replace. A preference of false leaves the decision to the theme name.
    if (key == "gtk-theme-name") answer = dark_name(value);
  }
  return answer;
}

}  // namespace

std::optional<std::string> parse_xsettings_theme(std::string_view data) {
  if (data.size() < 12) return std::nullopt;
  const bool big = data[0] != 0;  // LSBFirst is 0
  size_t at = 0;
  // Reads an unsigned number in the sender's byte order: bytes 01 02 give 258 when big, 513
  // otherwise. `at` never passes data.size(), which keeps the subtraction from wrapping.
  auto card = [&](size_t bytes) -> std::optional<uint32_t> {
    if (data.size() - at < bytes) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 0; i < bytes; ++i) {
      const auto b = static_cast<uint8_t>(data[at + (big ? i : bytes - 1 - i)]);
      v = (v << 8) | b;
    }
    at += bytes;
    return v;
  };
  auto skip = [&](size_t bytes) {
    if (data.size() - at < bytes) return false;
    at += bytes;
    return true;
  };
  // Names and strings are padded to four bytes: the 13 bytes of Net/ThemeName take up 16.
  auto pad4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  at = 8;
  const auto count = card(4);
  if (!count) return std::nullopt;
  // The count comes from the property itself; one that is too large runs out of data and ends in
  // nullopt.
  for (uint32_t i = 0; i < *count; ++i) {
    const auto type = card(1);
    if (!type || !skip(1)) return std::nullopt;
    const auto name_len = card(2);
    if (!name_len || data.size() - at < pad4(*name_len)) return std::nullopt;
    const std::string_view name = data.substr(at, *name_len);
    at += pad4(*name_len);
    if (!card(4)) return std::nullopt;  // last-change serial
    switch (*type) {
      case 0:  // integer
        if (!skip(4)) return std::nullopt;
        break;
      case 1: {  // string
        const auto len = card(4);
        if (!len || data.size() - at < pad4(*len)) return std::nullopt;
        if (name == "Net/ThemeName") return std::string(data.substr(at, *len));
        at += pad4(*len);
        break;
      }
      case 2:  // colour
        if (!skip(8)) return std::nullopt;
        break;
      default:
        // An unknown type has no known length, so the start of the next record can't be found.
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<std::string> xsettings_theme_name(Display* d) {
  const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(d));
  const Atom sel = XInternAtom(d, selection.c_str(), False);
  const Window owner = XGetSelectionOwner(d, sel);
  if (owner == None) return std::nullopt;
  const Atom prop = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
  auto data = get_bytes(d, owner, prop);
  if (!data) return std::nullopt;
  return parse_xsettings_theme(*data);
}

bool gtk_theme_is_dark(const std::optional<std::string>& xsettings_theme) {
  if (const char* env = std::getenv("GTK_THEME"); env && *env) return dark_name(env);
  // A theme from XSETTINGS settles it even when its name is not dark; settings.ini is read only
  // without one.
  if (xsettings_theme) return dark_name(*xsettings_theme);
  if (auto ini = settings_ini_dark()) return *ini;
  return false;  // GTK's default theme is light
}

}  // namespace bw::platform::x11
