/*
 * Builds the core handle first, then the cast over it with its ready test and tray hook.
 */
#include "app/app.h"

#include "app/menubar_icon.h"

namespace bw::app {

// `packs` is declared before `cast`, so it exists before the fallback ready test can ask it.
App::App(platform::Shell& shell, platform::Desktop& desktop, core::Config config,
         stage::ReadyTest ready)
    : core::App(shell, desktop, std::move(config)),
      cast(*this,
           stage::Cast::Hooks{
               .ready = ready ? std::move(ready)
                              : [this](const std::string& id) { return packs.installed(id); },
               .set_tray_icon_variant = tray_icon_variant_hook(*this)}) {}

}  // namespace bw::app
