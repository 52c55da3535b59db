// The menu-bar menu: hide or show the pets, open the bar, one submenu of moves per pet, quit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "platform/shell.h"

namespace bw::app {

inline constexpr std::string_view HIDE_ID = "hide";
inline constexpr std::string_view SETTINGS_ID = "settings";
inline constexpr std::string_view QUIT_ID = "quit";

inline constexpr std::string_view HIDE_TEXT = "Hide Brindlewick";
inline constexpr std::string_view SHOW_TEXT = "Show Brindlewick";
inline constexpr std::string_view SETTINGS_TEXT = "Open Brindlewick bar";
inline constexpr std::string_view QUIT_TEXT = "Quit Brindlewick";

// The icon's tooltip: the product name, ": " and what the program is.
std::string menubar_tooltip(const core::Config& config);

// In order: "hide", "settings", the pets' submenus, a separator, "quit".
std::vector<platform::MenuItem> menubar_menu(std::vector<platform::MenuItem> pet_submenus);

// [main] Builds the menu with the pets' submenus and makes the menu-bar icon "main" with it.
// Fails with the shell's text when the icon or its menu cannot be made. No tray host on the
// desktop is not a failure: the icon shows when one starts.
platform::Status build_menubar(App& app);

// [main] The menu's handler, by the chosen item's id. `hide_item` is the id of the item that
// names the hide/show action, relabelled on each use.
void on_menubar_menu_event(App& app, const std::string& id, const std::string& hide_item);

}  // namespace bw::app
