// The handle every subsystem is given: the platform and the configuration, plus the shared
// state objects each subsystem adds as it is set up.
#pragma once

#include "app/config.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace bw::app {

struct App {
  platform::Shell& shell;
  platform::Desktop& desktop;
  Config config;
};

}  // namespace bw::app
