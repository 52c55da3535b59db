// The program's App: the core handle every subsystem is given, with the cast and the pack state
// as members of its own (their types live in the subsystems, above the core). One per process;
// tests build a fresh one on the fake platform.
#pragma once

#include "core/app.h"
#include "packs/pack_store.h"
#include "stage/cast.h"

namespace bw::app {

struct App : core::App {
  // `ready` tells the cast whether a pet's files are stored; empty, the pack state answers.
  App(platform::Shell& shell, platform::Desktop& desktop, core::Config config,
      stage::ReadyTest ready = {});

  // The pack store and the design-pick slot.
  packs::PackState packs;
  // Which pets are out and the away list.
  stage::Cast cast;
};

}  // namespace bw::app
