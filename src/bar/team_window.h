// Opening the bar: the one window labelled "team", showing the bar page. An open bar is brought
// forward and told which page to show; otherwise a new bar is built, hidden, at that page, and
// shows itself once its page has asked to be placed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/app.h"
#include "platform/shell.h"

namespace bw::bar {

inline constexpr std::string_view TEAM_TITLE = "Brindlewick team";
// The app event that tells an open bar page which page to show; the payload is the page word.
inline constexpr std::string_view TEAM_OPEN_PAGE_EVENT = "team-open-page";

// The options of a new bar window at page `page` ("home", "pet:cat-biscuit", ...). The word
// goes into the address unchanged: every caller passes a fixed word.
platform::WindowOptions team_window_options(std::string_view page);

// [main] Shows, focuses and redirects the open bar, or builds a hidden one at `page`. Fails with
// the shell's text when showing or building fails.
std::expected<void, std::string> open_team_page(core::App& app, std::string_view page);

// Main-thread tasks: the bar at "home", and at Biscuit's page. Results are dropped.
void open_team_home_task(core::App& app);
void open_team_pet_page_task(core::App& app);

// Bodies of the short-lived threads that post those tasks; a failed post is ignored.
void open_team_home_thread(core::App& app);
void open_team_pet_page_thread(core::App& app);

// Start the thread that opens the bar at "home" (a pet menu's Bar item) or at Biscuit's page
// ("visit_tag"). Pages can ask for these as fast as they like, so each keeps at most one on
// its way: a request while one is pending is dropped (the bar opens anyway). False when
// dropped or when the thread could not be started.
bool spawn_open_team_home(core::App& app);
bool spawn_open_team_pet_page(core::App& app);

}  // namespace bw::bar
