/*
 * Brings the app up step by step and forwards workspace changes to the pages. The one-argument
 * setup_app supplies the real thread starters to the other overload, where the first failing step
 * returns its status and the later ones do not run.
 */
#include "app/setup.h"

#include "app/dark_pages.h"
#include "app/menubar.h"
#include "app/menubar_icon.h"
#include "app/one_copy.h"
#include "app/pack_thread.h"
#include "app/update_thread.h"
#include "stage/stage_loop.h"

namespace bw::app {

void emit_space_changed(core::App& app) { app.shell.emit("space-changed", nullptr); }

void hook_space_changes(core::App& app) {
  if (!app.space_change.set([&app] { emit_space_changed(app); })) return;
  std::call_once(app.space_watch_installed,
                 [&app] { app.desktop.watch_workspace([&app] { app.space_change.fire(); }); });
}

platform::Status setup_app(App& app) {
  return setup_app(app, {.update = [&app] { return spawn_update_thread(app); },
                         .pack = [&app] { return spawn_pack_thread(app); },
                         .stage = [&app] { return stage::spawn_stage_thread(app, app.cast); }});
}

platform::Status setup_app(App& app, const SetupThreads& threads) {
  // Comes first so that a second copy ends before it starts threads or shows a tray icon.
  ensure_one_copy(app.config.data_dir);
  app.shell.set_accessory_policy();
  hook_space_changes(app);
  follow_dark_mode(app);
  if (threads.update)
    if (auto started = threads.update(); !started) return started;
  // Only update may be left empty; calling an empty pack or stage would throw
  // std::bad_function_call.
  if (auto started = threads.pack(); !started) return started;
  if (auto made = build_menubar(app); !made) return made;
  set_tray_icon_variant(app, 0);
  return threads.stage();
}

}  // namespace bw::app
