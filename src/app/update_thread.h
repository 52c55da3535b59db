// The update thread's wiring: the updater's context from the configuration (the policy's HTTPS
// client, the running version, our executable), the endpoints and keys, the user's idle time
// from the desktop, and the relaunch through the shell's exit.
#pragma once

#include "core/app.h"
#include "platform/shell.h"
#include "updates/update_env.h"

namespace bw::app {

updates::UpdateEnv update_env(core::App& app);

// Starts the update thread. A program without update keys, or without an executable path,
// never updates itself and starts nothing.
platform::Status spawn_update_thread(core::App& app);

}  // namespace bw::app
