/*
 * Launches a new copy of the program with posix_spawn, resolves the running executable's path, and
 * converts idle seconds to milliseconds; the spawn passes the current environment through
 * handoff_environment, so the handoff marker appears exactly once.
 */
#include "updates/relaunch.h"

#include <spawn.h>
#include <unistd.h>

#include <cmath>
#include <system_error>

extern char** environ;

namespace bw::updates {

namespace fs = std::filesystem;

std::vector<std::string> handoff_environment(const std::vector<std::string>& env) {
  std::vector<std::string> out;
  for (const std::string& e : env)
    if (!e.starts_with("ORRINVALE_HANDOFF=") && e != "ORRINVALE_HANDOFF") out.push_back(e);
  out.emplace_back("ORRINVALE_HANDOFF=1");
  return out;
}

bool spawn_handoff(const fs::path& exe) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  std::vector<std::string> vars = handoff_environment(env);
  std::vector<char*> envp;
  // envp holds pointers into the strings of vars, so vars must stay alive and unchanged until
  // posix_spawn returns.
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string path = exe.string();
  char* argv[] = {path.data(), nullptr};

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  // Not every library we load opens its descriptors close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0;
}

fs::path own_executable() {
  std::error_code ec;
  fs::path p = fs::canonical("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

std::optional<uint32_t> idle_ms_from_seconds(std::optional<double> seconds) {
  if (!seconds) return std::nullopt;
  double s = *seconds;
  // NaN fails both tests and gives none, as do infinities and negative values.
  if (!(s == 0.0 || (std::isfinite(s) && s > 0))) return std::nullopt;
  double ms = s * 1000.0;
  // Clamped before the cast, because converting a double beyond the uint32_t range is undefined:
  // 5,000,000 s gives 4294967295, while 1.5 s gives 1500.
  if (ms >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(ms);
}

}  // namespace bw::updates
