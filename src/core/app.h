// The handle every subsystem is given: the platform, the configuration and the process-wide
// state the program keeps. One per process; tests build a fresh one on the fake platform. The
// composition root (app::App) adds the cast and the pack state, whose types live above here.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/bar_shared.h"
#include "core/config.h"
#include "core/one_shot_opener.h"
#include "core/space_change.h"
#include "core/stage_shared.h"
#include "core/window_labels.h"
#include "platform/desktop.h"
#include "platform/shell.h"

namespace bw::core {

struct App {
  App(platform::Shell& shell, platform::Desktop& desktop, Config config)
      : shell(shell), desktop(desktop), config(std::move(config)) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Shell& shell;
  platform::Desktop& desktop;
  Config config;
  // The stage's shared flags and tables.
  StageShared stage;
  // The workspace watch's callback, and the watch installed at most once.
  SpaceChangeHook space_change;
  std::once_flag space_watch_installed;
  // The threads that open the bar at "home" (a pet menu's Bar item) and at Biscuit's page
  // ("visit_tag"), each at most one on its way.
  OneShotOpener bar_home_opener;
  OneShotOpener bar_pet_page_opener;
  // The bar's placement, drag flags and worker hooks.
  BarShared bar;
  // [main] The ids of the menu-bar icons made with the shell (the setup makes "main").
  std::vector<std::string> tray_ids;
};

}  // namespace bw::core
