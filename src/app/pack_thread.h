// The pack thread's wiring: the loop's hooks on the app (the "art" event, which first empties
// the stage's installed cache, and the replay of a design pick on the main thread), starting the
// thread, and the bar's `art_state` command.
#pragma once

#include "app/app.h"
#include "app/dispatch.h"
#include "packs/pack_live.h"
#include "platform/shell.h"

namespace bw::app {

// The art state of the app's pack state: {"pets": {}} before its store is set.
platform::Json app_art_state(const App& app);

// [pack thread] Empties the stage's installed cache, then sends "art" with the art state to
// every page.
void emit_art_event(App& app);

// [main] The bar's command `art_state` (no arguments). Never fails.
platform::CommandResult art_state(App& app, const CommandCall& call);

// The program's hooks: emit_art_event, and the replay posted to the main thread. The clock and
// the wait are the loop's own defaults.
packs::PackLiveHooks app_pack_live_hooks(App& app);

// The pack thread's body: the loop for `app`; returns only on the fatal conditions.
void run_pack_live(App& app);

// Starts the pack thread (2 MiB stack, never joined). Fails with "failed to spawn thread".
platform::Status spawn_pack_thread(App& app);

}  // namespace bw::app
