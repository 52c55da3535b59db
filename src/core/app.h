// The handle every subsystem is given: the platform and the configuration, plus the shared
// state objects each subsystem adds as it is set up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace bw::stage {
class Cast;
}
namespace bw::packs {
class PackState;
}

namespace bw::core {

struct App {
  platform::Shell& shell;
  platform::Desktop& desktop;
  Config config;
  // Which pets are out and the away list; set when the app is built.
  std::shared_ptr<stage::Cast> cast;
  // The pack store and the design-pick slot; set when the app is built.
  std::shared_ptr<packs::PackState> packs;
  // [main] The ids of the menu-bar icons made with the shell (the setup makes "main").
  std::vector<std::string> tray_ids;
};

}  // namespace bw::core
