/*
 * Connects the pack loop to the app through two hooks. The loop runs on a detached thread: its
 * "art" hook empties the installed cache and emits from there, while its replay hook only posts a
 * task to the shell.
 */
#include "app/pack_thread.h"

#include "app/pet_menu_actions.h"
#include "packs/art_state.h"
#include "stage/cast.h"
#include "util/thread.h"

namespace bw::app {

platform::Json app_art_state(const App& app) { return packs::pack_art_state(app.packs); }

void emit_art_event(App& app) {
  // The cache lock and the catalogue lock are taken one after the other, never together.
  app.cast.installed_cache().clear();
  app.shell.emit("art", app_art_state(app));
}

platform::CommandResult art_state(App& app, const CommandCall&) { return app_art_state(app); }

packs::PackLiveHooks app_pack_live_hooks(App& app) {
  packs::PackLiveHooks hooks;
  hooks.emit_art = [&app] { emit_art_event(app); };
  hooks.replay = [&app](const std::string& menu_id) {
    // The id is captured by value because the posted task may run after this call's argument is
    // gone.
    app.shell.post([&app, menu_id] { replay_pet_menu_task(app, menu_id); });
  };
  return hooks;
}

void run_pack_live(App& app) {
  packs::PackLive live(app.packs, packs::pack_live_settings(app.config), app_pack_live_hooks(app));
  live.run();
}

platform::Status spawn_pack_thread(App& app) {
  // The detached thread keeps a reference to app, so app must outlive it.
  if (!util::spawn_detached([&app] { run_pack_live(app); }, util::kWorkerStack))
    return std::unexpected(std::string("failed to spawn thread"));
  return {};
}

}  // namespace bw::app
