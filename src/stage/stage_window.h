// Stage windows: one transparent, undecorated, click-through window over a whole screen,
// showing the stage page. It stays above other windows on every workspace, never takes the
// focus, and a click on a pet leaves the user's active app in front.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "platform/shell.h"
#include "stage/geometry.h"

namespace bw::stage {

// Runs in every stage page before its own scripts: the product name for the pet menu.
inline constexpr std::string_view APP_NAME_JS = "window.OrrinvaleAppName = \"Brindlewick\";";
inline constexpr std::string_view STAGE_TITLE = "Brindlewick stage";
inline constexpr std::string_view STAGE_PAGE = "stage.html";

// [stage thread] Builds the window `label` on the screen `monitor` (none: the primary
// screen). A window with that label already there (even one being destroyed) is success
// with nothing done. Errors: "no screen", "that screen is gone", or the platform's text.
platform::Status open_stage_window(core::App& app, std::string_view label,
                                   std::optional<MonitorKey> monitor);

// [stage thread] Posts the destruction of "stage" when it exists, then resets its state.
void close_stage_window(core::App& app);

// [any] Posts destroy_pet_window_task for `label`; a send error is dropped.
void post_destroy_pet_window(core::App& app, const std::string& label);

// [main] Destroys the window; a label with no window is ignored, so a second destroy of
// the same window is harmless.
void destroy_pet_window_task(core::App& app, const std::string& label);

// [main] Makes a new stage window a pet panel: a left click on it remembers the app in front
// and, once released, gives that app its place back if the click brought us forward.
void make_pet_panel_task(core::App& app, const std::string& label);

// The stage windows' response hook: widens the served Content-Security-Policy so pet pages
// can compile WebAssembly and load blob: resources (pictures, data and sounds).
void stage_csp_hook(const std::string& key, platform::Headers& headers);

// The widened policy text, or nullopt when `value` must be left untouched (a byte that is
// neither a tab nor printable ASCII, or a result that is not a valid header value).
std::optional<std::string> widen_stage_csp(std::string_view value);

}  // namespace bw::stage
