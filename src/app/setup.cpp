#include "app/setup.h"

#include "app/menubar.h"
#include "app/menubar_icon.h"
#include "app/one_copy.h"
#include "app/pack_thread.h"
#include "stage/stage_loop.h"

namespace bw::app {

bool SpaceChangeHook::set(std::function<void()> callback) {
  std::lock_guard lock(mu_);
  if (callback_) return false;
  callback_ = std::move(callback);
  return true;
}

bool SpaceChangeHook::is_set() const {
  std::lock_guard lock(mu_);
  return static_cast<bool>(callback_);
}

void SpaceChangeHook::fire() const {
  std::function<void()> callback;
  {
    std::lock_guard lock(mu_);
    callback = callback_;
  }
  if (callback) callback();
}

SpaceChangeHook& space_change_hook() {
  static SpaceChangeHook hook;
  return hook;
}

void emit_space_changed(core::App& app) { app.shell.emit("space-changed", nullptr); }

void hook_space_changes(core::App& app, SpaceChangeHook& slot, std::once_flag& installed) {
  if (!slot.set([&app] { emit_space_changed(app); })) return;
  std::call_once(installed, [&] { app.desktop.watch_workspace([&slot] { slot.fire(); }); });
}

platform::Status setup_app(core::App& app) {
  ensure_one_copy(app.config.data_dir);
  app.shell.set_accessory_policy();
  static std::once_flag watch_installed;
  hook_space_changes(app, space_change_hook(), watch_installed);
  // The update thread starts here.
  // The pack thread, on the pack state; a setup without one (a test of the steps around it)
  // downloads nothing.
  if (app.packs)
    if (auto started = spawn_pack_thread(app); !started) return started;
  if (auto made = build_menubar(app); !made) return made;
  set_tray_icon_variant(app, 0);
  // Last, the stage thread. It runs on the cast; a setup without one (a test of the steps
  // above) has no stage.
  if (app.cast)
    if (auto started = stage::spawn_stage_thread(app); !started) return started;
  return {};
}

}  // namespace bw::app
