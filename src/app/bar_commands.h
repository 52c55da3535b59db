// The bar's commands: who is out, putting pets away, looks, the stay-off settings, placing and
// dragging the bar, and the apps open now. The dispatcher has read and type-checked their
// arguments and checked the calling window's label before a body runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/dispatch.h"
#include "platform/types.h"

namespace bw::app {

inline constexpr size_t kMaxOpenApps = 64;

platform::CommandResult stage_state(App& app, const CommandCall& call);
platform::CommandResult stage_away(App& app, const CommandCall& call);
platform::CommandResult stage_look(App& app, const CommandCall& call);
platform::CommandResult stage_prefs(App& app, const CommandCall& call);
platform::CommandResult team_place(App& app, const CommandCall& call);
platform::CommandResult team_drag(App& app, const CommandCall& call);
platform::CommandResult open_apps(App& app, const CommandCall& call);

// The names `open_apps` answers for a window list (front to back): other programs' ordinary
// windows' owner names, cleaned, one per name ignoring case, in lower-cased byte order, at
// most 64.
std::vector<std::string> open_app_names(const std::vector<platform::WindowInfo>& windows,
                                        int64_t own_pid);

}  // namespace bw::app
