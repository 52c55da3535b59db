#include "app/dark_pages.h"

namespace bw::app {

namespace {

void apply(App& app) { app.shell.set_pages_dark(app.desktop.dark_mode().value_or(false)); }

}  // namespace

void follow_dark_mode(App& app) {
  apply(app);
  app.desktop.watch_dark_mode([&app] {
    apply(app);
    // The picture is tinted for the panel when it is set: set it again in the new scheme.
    if (!app.tray_ids.empty()) app.cast.update_tray_state();
  });
}

}  // namespace bw::app
