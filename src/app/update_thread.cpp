#include "app/update_thread.h"

#include "net/web_policy.h"
#include "updates/relaunch.h"
#include "updates/update_flow.h"
#include "util/thread.h"

namespace bw::app {

updates::UpdateEnv update_env(core::App& app) {
  updates::UpdateEnv env;
  env.context.client = net::client_settings(app.config);
  env.context.running_version = app.config.version;
  env.context.arch = updates::build_arch();
  env.context.executable = app.config.executable;
  for (const std::string& host : app.config.update_hosts)
    env.bases.push_back("https://" + host + "/api/update");
  env.keys = app.config.update_keys;
  env.maker_hosts = app.config.maker_hosts;
  env.idle_ms = [&app] { return updates::idle_ms_from_seconds(app.desktop.seconds_since_input()); };
  env.relaunch = [&app] {
    // When the new copy cannot be started this one keeps running (from its old image) rather
    // than leave the desktop with no copy at all; the next start runs the new file.
    if (updates::spawn_handoff(app.config.executable)) app.shell.exit(0);
  };
  env.first_delay = app.config.update_first_delay;
  return env;
}

platform::Status spawn_update_thread(core::App& app) {
  if (app.config.update_keys.empty() || app.config.executable.empty()) return {};
  if (!util::spawn_detached(
          [&app] { updates::run_update_schedule(update_env(app), app.config.data_dir); },
          util::kWorkerStack))
    return std::unexpected(std::string("failed to spawn thread"));
  return {};
}

}  // namespace bw::app
