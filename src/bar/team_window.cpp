/*
 * Opens the bar and gets it to the right page by one of two routes: a new window carries the page
 * word in its address, an existing one receives it as an event. The window work is done in
 * open_team_page on the main thread; the tasks, thread bodies and spawn functions below it only
 * bring it a fixed page word.
 */
#include "bar/team_window.h"

#include "bar/bar_moves.h"

namespace bw::bar {

platform::WindowOptions team_window_options(std::string_view page) {
  platform::WindowOptions options;
  options.label = std::string(core::TEAM_LABEL);
  options.url = "team.html?page=" + std::string(page);
  options.title = std::string(TEAM_TITLE);
  options.size = {700, 82};  // the page's first placement replaces it
  options.resizable = false;
  // Left hidden here; team_place places the window first and then shows it.
  options.visible = false;
  options.transparent = true;
  options.decorations = false;
  options.always_on_top = true;
  options.shadow = false;
  options.accept_first_mouse = true;  // a click on the inactive bar acts at once
  return options;
}

std::expected<void, std::string> open_team_page(core::App& app, std::string_view page) {
  auto& shell = app.shell;
  const std::string label(core::TEAM_LABEL);
  if (shell.has_window(label)) {
    if (auto shown = shell.show(label); !shown) return std::unexpected(shown.error());
    (void)shell.focus(label);
    shell.emit(std::string(TEAM_OPEN_PAGE_EVENT), std::string(page));
    return {};
  }
  if (auto built = shell.build_window(team_window_options(page)); !built) {
    return std::unexpected(built.error());
  }
  // Reached only for a newly built window, since an open one returned above, so the handler is
  // registered once per window.
  shell.on_window_event(
      label, [&app](const platform::WindowEvent& event) { on_team_window_event(app, event); });
  return {};
}

void open_team_home_task(core::App& app) { (void)open_team_page(app, "home"); }

void open_team_pet_page_task(core::App& app) { (void)open_team_page(app, "pet:cat-biscuit"); }

void open_team_home_thread(core::App& app) {
  (void)app.shell.post([&app] { open_team_home_task(app); });
}

void open_team_pet_page_thread(core::App& app) {
  (void)app.shell.post([&app] { open_team_pet_page_task(app); });
}

bool spawn_open_team_home(core::App& app) {
  return app.bar_home_opener.spawn(app.shell, [&app] { open_team_home_task(app); });
}

// Has its own opener, so a pending request for home does not cause this one to be dropped.
bool spawn_open_team_pet_page(core::App& app) {
  return app.bar_pet_page_opener.spawn(app.shell, [&app] { open_team_pet_page_task(app); });
}

}  // namespace bw::bar
