/*
 * Builds the tray menu and acts on the chosen item's id. Creating the icon registers a handler
 * that passes each id to one function, which quits, toggles the pets, forwards "stage:" ids to the
 * pet menu or opens the bar; other ids do nothing.
 */
#include "app/menubar.h"

#include "app/menubar_icon.h"
#include "app/pet_menu_actions.h"
#include "bar/team_window.h"
#include "stage/cast.h"

namespace bw::app {

std::string menubar_tooltip(const core::Config& config) {
  return config.product_name + ": Pets that live on your screen.";
}

std::vector<platform::MenuItem> menubar_menu(std::vector<platform::MenuItem> pet_submenus) {
  std::vector<platform::MenuItem> menu;
  // The four extra places are hide, settings, the separator and quit.
  menu.reserve(pet_submenus.size() + 4);
  menu.push_back({.id = std::string(HIDE_ID), .text = std::string(HIDE_TEXT)});
  menu.push_back({.id = std::string(SETTINGS_ID), .text = std::string(SETTINGS_TEXT)});
  for (auto& submenu : pet_submenus) menu.push_back(std::move(submenu));
  menu.push_back({.separator = true});
  menu.push_back({.id = std::string(QUIT_ID), .text = std::string(QUIT_TEXT)});
  return menu;
}

platform::Status build_menubar(App& app) {
  platform::TrayOptions options;
  options.id = std::string(TRAY_ID);
  options.tooltip = menubar_tooltip(app.config);
  // No first picture: the setup shows the silhouette right after.
  options.menu = menubar_menu(build_pet_menus(app));
  std::string hide_item(HIDE_ID);
  // The handler outlives this call, so it keeps its own copy of the hide item's id; `app` is held
  // by reference and must outlive the icon.
  auto made = app.shell.create_tray(options, [&app, hide_item](const std::string& id) {
    on_menubar_menu_event(app, id, hide_item);
  });
  if (!made) return made;
  // Recorded only once the icon exists: set_tray_icon_variant does nothing until it finds this id.
  app.tray_ids.push_back(options.id);
  return {};
}

void on_menubar_menu_event(App& app, const std::string& id, const std::string& hide_item) {
  if (id == QUIT_ID) {
    app.shell.exit(0);
  } else if (id == HIDE_ID) {
    const bool shown = app.stage.pets_shown.load();
    // The text names the next action: if the pets were shown, this click hides them and the item
    // then reads SHOW_TEXT.
    const std::string text(shown ? SHOW_TEXT : HIDE_TEXT);
    app.shell.run_and_wait([&] { (void)app.shell.set_menu_item_text(hide_item, text); });
    app.stage.pets_shown.exchange(!shown);
    app.cast.update_tray_state();
  } else if (id.starts_with("stage:")) {
    handle_pet_menu_id(app, id);
  } else if (id == SETTINGS_ID) {
    (void)bar::open_team_page(app, "home");
  }
}

}  // namespace bw::app
